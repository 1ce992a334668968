// The appended archive found through the program's PE headers (the sections,
// the COFF symbols an unstripped build keeps after them, the security
// directory), and the command line handed to the unpacked setup.exe.
#include "singlefile.h"

#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "unzip/archivefile.h"
#include "unzip/records.h"

namespace SETUP {

namespace {

using UNZIP::Get16;
using UNZIP::Get32;

// The signature found at the offset that the DOS header's field at PE_OFFSET_FIELD gives.
constexpr uint32_t PE_SIGNATURE = 0x00004550;  // "PE\0\0"
constexpr uint16_t PE32_MAGIC = 0x10B;
constexpr uint16_t PE32PLUS_MAGIC = 0x20B;
constexpr int DOS_HEADER_SIZE = 64;
constexpr int PE_OFFSET_FIELD = 0x3C;
constexpr int COFF_HEADER_SIZE = 24;  // with the signature
constexpr int SECTION_HEADER_SIZE = 40;
constexpr int SYMBOL_SIZE = 18;
// The certificate table's index among the data directories; each directory entry is 8 bytes
// (address, then size), so the entry starts 32 bytes into the table.
constexpr int SECURITY_DIRECTORY = 4;
constexpr int OPTIONAL_HEADER_READ = 160;  // far enough for the security directory in both forms
// Signing tools align the certificate table to 8 bytes with zeros.
constexpr uint64_t SIGNING_ALIGNMENT = 8;
// An end record is followed by a comment of at most 0xFFFF bytes, so the search reads no more than
// that plus one record back from the archive's end.
constexpr uint64_t END_SEARCH = UNZIP::ENDRECORD_SIZE + 0xFFFF;

// What ReadPe learns: the end of everything the headers account for, and the certificate table's
// file offset and size, both left zero when there is no such directory.
struct PEFACTS {
  uint64_t ImageEnd = 0;
  uint64_t CertificateStart = 0;
  uint64_t CertificateSize = 0;
};

uint64_t Larger(uint64_t a, uint64_t b) { return a > b ? a : b; }

// Reads the DOS header, the PE signature with the COFF header, up to OPTIONAL_HEADER_READ bytes of
// the optional header, and every section header; any failed read, or a wrong signature or magic,
// gives false. The buffer is zero-filled so fields past a short optional header read as zero.
bool ReadPe(UNZIP::ARCHIVEFILE& file, PEFACTS* facts) {
  uint8_t dos[DOS_HEADER_SIZE];
  if (!file.ReadExact(0, dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const uint64_t pe = Get32(dos + PE_OFFSET_FIELD);
  uint8_t coff[COFF_HEADER_SIZE];
  if (!file.ReadExact(pe, coff, sizeof(coff)) || Get32(coff) != PE_SIGNATURE) return false;
  const unsigned sections = Get16(coff + 6);
  const uint64_t symbols = Get32(coff + 12);
  const uint64_t symbolCount = Get32(coff + 16);
  const unsigned optionalSize = Get16(coff + 20);
  uint8_t optional[OPTIONAL_HEADER_READ] = {0};
  const unsigned readable = optionalSize < sizeof(optional) ? optionalSize : unsigned(sizeof(optional));
  if (!file.ReadExact(pe + COFF_HEADER_SIZE, optional, readable)) return false;
  const uint16_t magic = Get16(optional);
  if (magic != PE32_MAGIC && magic != PE32PLUS_MAGIC) return false;
  // The data directory table starts at 96 in PE32 and at 112 in PE32+, and the 4 bytes before it
  // count the directories; the security entry is taken only when more than four exist and its 8
  // bytes lie within what was read.
  const unsigned directories = magic == PE32_MAGIC ? 96 : 112;
  const unsigned security = directories + SECURITY_DIRECTORY * 8;
  if (Get32(optional + directories - 4) > SECURITY_DIRECTORY && security + 8 <= readable) {
    facts->CertificateStart = Get32(optional + security);
    facts->CertificateSize = Get32(optional + security + 4);
  }
  // Starts at the end of the section table, so an image whose sections hold no raw data still ends
  // after its headers.
  uint64_t end = pe + COFF_HEADER_SIZE + optionalSize + uint64_t(sections) * SECTION_HEADER_SIZE;
  for (unsigned i = 0; i < sections; ++i) {
    uint8_t section[SECTION_HEADER_SIZE];
    if (!file.ReadExact(pe + COFF_HEADER_SIZE + optionalSize + uint64_t(i) * SECTION_HEADER_SIZE, section,
                        sizeof(section)))
      return false;
    // A section with raw data ends at its file offset plus its raw size, and sections with no raw
    // data are skipped; for example, offset 0x400 with size 0x1200 ends at 0x1600.
    if (Get32(section + 16)) end = Larger(end, uint64_t(Get32(section + 20)) + Get32(section + 16));
  }
  // An unstripped build keeps its symbols and their names after the sections.
  if (symbols) {
    // The string table follows the symbols, and its first 4 bytes give its length, so names plus
    // that length is its end; if that length cannot be read, the image ends right after the
    // symbols.
    const uint64_t names = symbols + symbolCount * SYMBOL_SIZE;
    uint8_t length[4];
    end = Larger(end, names + (file.ReadExact(names, length, 4) ? Get32(length) : 0));
  }
  facts->ImageEnd = end;
  return true;
}

// The end record whose comment ends the archive, allowing the signing tool's zeros after it.
bool FindEndRecord(UNZIP::ARCHIVEFILE& file, uint64_t low, uint64_t end, uint64_t* position) {
  // There is too little room between the image end and the archive end for even one end record.
  if (end < low + UNZIP::ENDRECORD_SIZE) return false;
  // Reads at most END_SEARCH bytes back from end and never below low; for example, with low
  // 0x10000 and end 0x30000, from is end minus END_SEARCH.
  const uint64_t from = end - low > END_SEARCH ? end - END_SEARCH : low;
  BINARY tail;
  tail.Make(int(end - from));
  if (!file.ReadExact(from, tail.Buffer, size_t(end - from))) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tail.Buffer);
  // Scans backwards from the last place a whole record fits, so the candidate nearest the end that
  // passes wins; because at-- > 0 tests before it decrements, at reaches 0 without wrapping.
  for (uint64_t at = end - from - UNZIP::ENDRECORD_SIZE + 1; at-- > 0;) {
    if (!UNZIP::HasSignature(bytes + at, UNZIP::SIG_END)) continue;
    // The record plus its comment, whose 16-bit length sits at offset 20, must end inside the tail
    // and leave fewer than SIGNING_ALIGNMENT bytes before end, all of them zero; a record ending 3
    // bytes short passes if those 3 are zero, while 8 or more bytes short is rejected.
    const uint64_t recordEnd = at + UNZIP::ENDRECORD_SIZE + Get16(bytes + at + 20);
    if (recordEnd > end - from || end - from - recordEnd >= SIGNING_ALIGNMENT) continue;
    bool zeros = true;
    for (uint64_t i = recordEnd; i < end - from; ++i) zeros = zeros && bytes[i] == 0;
    if (!zeros) continue;
    *position = from + at;
    return true;
  }
  return false;
}

// Every central entry: a plain relative name, its local header and data after
// the program and before the central directory.
bool MembersSound(UNZIP::ARCHIVEFILE& file, const UNZIP::ENDRECORD& record, uint64_t imageEnd,
                  uint64_t centralEnd) {
  // Walks the central directory from its offset, one entry after another, advancing by each
  // entry's Length().
  uint64_t position = record.CentralOffset;
  for (unsigned i = 0; i < record.Entries; ++i) {
    uint8_t header[UNZIP::CENTRALHEADER_SIZE];
    if (!file.ReadExact(position, header, sizeof(header)) || !UNZIP::HasSignature(header, UNZIP::SIG_CENTRAL))
      return false;
    UNZIP::CENTRALENTRY entry;
    entry.Decode(header);
    // An entry that reaches past the central directory's end counts as damage, and this is checked
    // before its name is read.
    if (position + entry.Length() > centralEnd) return false;
    STRING name("");
    name.Make(entry.NameLength);
    if (!file.ReadExact(position + UNZIP::CENTRALHEADER_SIZE, name.Buffer, entry.NameLength)) return false;
    if (!FILENAME::IsContained(name)) {
      Logit("SETUP::FindAppendedArchive member %s would leave its folder\n", name.Text());
      return false;
    }
    uint8_t bytes[UNZIP::LOCALHEADER_SIZE];
    const uint64_t offset = entry.LocalOffset;
    // A local header inside the program's own bytes would mean the offsets are not counted from
    // the file's start.
    if (offset < imageEnd || !file.ReadExact(offset, bytes, sizeof(bytes)) ||
        !UNZIP::HasSignature(bytes, UNZIP::SIG_LOCAL))
      return false;
    UNZIP::LOCALHEADER local;
    local.Decode(bytes);
    // The member's local header, name, extra field and compressed data must all end by the start
    // of the central directory.
    if (offset + UNZIP::LOCALHEADER_SIZE + local.NameLength + local.ExtraLength + entry.CompressedSize >
        record.CentralOffset)
      return false;
    position += entry.Length();
  }
  // The entries must fill the central directory exactly; ending early or late counts as damage.
  return position == centralEnd;
}

// Logging options of the outer run, which are not forwarded; Alone and Valued say whether the bare
// form and the ":value" form are recognized.
const struct {
  const char* Name;
  bool Alone;  // the option without a value
  bool Valued;  // the option with ":value"
} LOGGING_OPTIONS[] = {
    {"/LOGIT", true, true},     {"/LOGITKEEP", true, true}, {"/LOGITHARD", true, true}, {"/LOGITCLOSE", true, false},
    {"/LOGDEBUG", true, false}, {"/LOGDBG", true, false},   {"/LOG", false, true},      {"/D", false, true},
};

// A leading '-' is treated as '/'. The name must match as a prefix, and the character after it
// then decides: "/LOGIT:x.log" matches /LOGIT followed by ':' and is dropped, while "/LOGO"
// matches no entry and is kept.
bool IsLoggingOption(STRING option) {
  if (option.IsEmpty()) return false;
  if (option.Buffer[0] == '-') option.Buffer[0] = '/';
  for (const auto& known : LOGGING_OPTIONS) {
    const int length = int(std::strlen(known.Name));
    if (!(STRING(option.Left(length)) == known.Name)) continue;
    if (option.Length() == length ? known.Alone : known.Valued && option.Buffer[length] == ':') return true;
  }
  return false;
}

}  // namespace

// Opens the program and reads its PE facts, then checks in order that the certificate lies after
// the image and within the file, that bytes lie between image end and archive end, that an end
// record closes them, and that the end record agrees with the central directory and its members.
APPENDEDSTATE FindAppendedArchive(const STRING& program, APPENDEDARCHIVE* found) {
  UNZIP::ARCHIVEFILE file;
  PEFACTS pe;
  if (!file.Open(program) || !ReadPe(file, &pe)) return APPENDED_NONE;
  const uint64_t size = file.Size();
  found->ImageEnd = pe.ImageEnd;
  // A signed file's archive ends where the certificate table starts; an unsigned one's ends at the
  // file's end.
  found->ArchiveEnd = pe.CertificateSize ? pe.CertificateStart : size;
  Logit("SETUP::FindAppendedArchive %s: image to %llu, archive to %llu, file to %llu\n", program.Text(),
        (unsigned long long)pe.ImageEnd, (unsigned long long)found->ArchiveEnd, (unsigned long long)size);
  // A signature cut short, or one that claims the program's own bytes.
  if (pe.CertificateSize && (pe.CertificateStart < pe.ImageEnd || pe.CertificateStart + pe.CertificateSize > size))
    return APPENDED_DAMAGED;
  // Nothing follows the image, so this is a plain program, unless the headers claim more bytes
  // than the file holds, which means the file was cut short.
  if (found->ArchiveEnd <= pe.ImageEnd) return pe.ImageEnd > size ? APPENDED_DAMAGED : APPENDED_NONE;
  uint64_t position = 0;
  if (!FindEndRecord(file, pe.ImageEnd, found->ArchiveEnd, &position)) return APPENDED_DAMAGED;
  uint8_t bytes[UNZIP::ENDRECORD_SIZE];
  UNZIP::ENDRECORD record;
  if (!file.ReadExact(position, bytes, sizeof(bytes))) return APPENDED_DAMAGED;
  record.Decode(bytes);
  // Accepted only when it is a single-disk archive with at least one entry, and its central
  // directory starts at or after the image end and runs up to the end record itself.
  if (record.ThisDisk || record.CentralDisk || record.EntriesHere != record.Entries || !record.Entries ||
      record.CentralOffset < pe.ImageEnd || uint64_t(record.CentralOffset) + record.CentralSize != position ||
      !MembersSound(file, record, pe.ImageEnd, position))
    return APPENDED_DAMAGED;
  found->Members = record.Entries;
  return APPENDED_FOUND;
}

// Trims blanks at both ends and splits the line into arguments. The first argument (the program's
// name) and any logging option are skipped, and the rest are copied raw and joined with single
// blanks.
STRING ForwardedArguments(const char* commandLine) {
  const char* text = commandLine ? commandLine : "";
  int size = int(std::strlen(text));
  while (size > 0 && *text == ' ') ++text, --size;
  while (size > 0 && text[size - 1] == ' ') --size;
  STRING forwarded("");
  // Split as the application frame splits: a quoted argument runs to the next
  // quotation mark, any other to the next blank.
  for (int pos = 0, index = 0; pos < size; ++index) {
    const bool quoted = text[pos] == '"';
    const int start = quoted ? pos + 1 : pos;
    int stop = start;
    while (stop < size && text[stop] != (quoted ? '"' : ' ')) ++stop;
    // rawEnd includes the closing quote when there is one, and an unclosed quote runs to the end
    // of the line; for "a b" c, the first argument has rawEnd 5 and value a b, and the second is
    // c.
    const int rawEnd = stop < size && quoted ? stop + 1 : stop;
    STRING value("");
    value.Make(stop - start, text + start);
    if (index > 0 && !IsLoggingOption(value)) {
      if (forwarded.NotEmpty()) forwarded.Append(" ");
      forwarded.Append(text + pos, rawEnd - pos);
    }
    // Steps past the closing quote or blank, then over any run of blanks, so doubled blanks make
    // no empty argument.
    for (pos = stop < size ? stop + 1 : size; pos < size && text[pos] == ' ';) ++pos;
  }
  return forwarded;
}

}  // namespace SETUP
