// The private folder: a random name from the system's generator, a protected
// descriptor given at creation (nothing inherited from TEMP, which the user
// owns), and its descriptor read back and compared before it is used.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/arvex.h"
#include "base/filename.h"
#include "privatefolder.h"

// RtlGenRandom, the system's generator; ntsecapi.h would bring its own STRING.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace SETUP {

namespace {

constexpr int RANDOM_BYTES = 16;
constexpr int NAME_ATTEMPTS = 8;

STRING SidText(PSID sid) {
  char* text = nullptr;
  if (!sid || !ConvertSidToStringSidA(sid, &text)) return STRING("");
  const STRING result(text);
  LocalFree(text);
  return result;
}

STRING ProcessUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return STRING("");
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size ? size : 1);
  const bool ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != FALSE;
  CloseHandle(token);
  return ok ? SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : STRING("");
}

// Administrators enabled in the token: the process may make them the owner.
bool IsElevated() {
  PSID administrators = nullptr;
  if (!ConvertStringSidToSidA("S-1-5-32-544", &administrators)) return false;
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  LocalFree(administrators);
  return member != FALSE;
}

// The protection as descriptor text: "O:owner D:P(A;OICI;mask;;;sid)...".
STRING DescriptorText(const PROTECTION& protection) {
  STRING text = STRING("O:") || protection.Owner || "D:" || (protection.Protected ? "P" : "");
  for (const ACCESSENTRY& entry : protection.Entries) {
    STRING ace;
    ace.Format("(%s;%s%s;0x%lx;;;%s)", entry.Type == 0 ? "A" : "D", (entry.Flags & OBJECT_INHERIT_ACE) ? "OI" : "",
               (entry.Flags & CONTAINER_INHERIT_ACE) ? "CI" : "", (unsigned long)entry.Mask, entry.Sid.Text());
    text.Append(ace);
  }
  return text;
}

bool CreateProtected(const FILENAME& folder, const PROTECTION& protection, DWORD* error) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(DescriptorText(protection).Text(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    *error = GetLastError();
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  const bool made = CreateDirectoryA(folder.Text(), &attributes) != FALSE;
  *error = made ? 0 : GetLastError();
  LocalFree(descriptor);
  return made;
}

// The owner and access list the system keeps for the folder; no owner when it cannot be read.
PROTECTION ReadProtection(const STRING& folder) {
  PROTECTION found;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(folder.Text(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return found;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  found.Owner = SidText(owner);
  found.Protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    ACCESSENTRY entry;
    entry.Type = header->AceType;
    entry.Flags = header->AceFlags;
    // Allowed and denied entries share one layout; any other type stays without a SID and so never matches.
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      entry.Mask = allowed->Mask;
      entry.Sid = SidText(PSID(const_cast<DWORD*>(&allowed->SidStart)));
    }
    found.Entries.push_back(entry);
  }
  LocalFree(descriptor);
  return found;
}

// Wine answers every query with a descriptor made from the Unix file mode,
// whatever was set, and runs all programs as one Unix user: there the folder
// is checked against what the system reported when it was made.
bool KeepsNoDescriptors() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

STRING CreatePrivateFolder(const STRING& temp, PROTECTION* reference) {
  const STRING user = ProcessUserSid();
  if (user.IsEmpty()) return STRING("");
  PROTECTION protection = PrivateFolderProtection(user, IsElevated());
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    uint8_t random[RANDOM_BYTES];
    if (!SystemFunction036(random, sizeof(random))) return STRING("");
    const FILENAME folder(temp, PrivateFolderName(random, RANDOM_BYTES));
    DWORD error = 0;
    bool made = CreateProtected(folder, protection, &error);
    if (!made && error == ERROR_INVALID_OWNER && !(protection.Owner == user)) {
      Logit("SETUP::CreatePrivateFolder cannot give %s to the Administrators: owned by the user\n", folder.Text());
      protection.Owner = user;
      made = CreateProtected(folder, protection, &error);
    }
    if (made) {
      *reference = KeepsNoDescriptors() ? ReadProtection(folder) : protection;
      Logit("SETUP::CreatePrivateFolder %s protected as %s\n", folder.Text(), DescriptorText(protection).Text());
      return reference->Owner.IsEmpty() ? STRING("") : STRING(folder);
    }
    if (error != ERROR_ALREADY_EXISTS) {
      Logit("SETUP::CreatePrivateFolder cannot make %s: error %lu\n", folder.Text(), (unsigned long)error);
      break;
    }
  }
  return STRING("");
}

bool PrivateFolderUnchanged(const STRING& folder, const PROTECTION& reference) {
  const PROTECTION found = ReadProtection(folder);
  const bool unchanged = !found.Owner.IsEmpty() && SameProtection(reference, found);
  if (!unchanged)
    Logit("SETUP::PrivateFolderUnchanged %s now has %s\n", folder.Text(), DescriptorText(found).Text());
  return unchanged;
}

bool EnsureKeptFolder(const STRING& folder) {
  const STRING user = ProcessUserSid();
  if (user.IsEmpty()) return false;
  const FILENAME kept = FILENAME::Literal(folder);
  if (!kept.IsDirectory()) {
    FILENAME::MakeDirectories(kept.GetDirectory());
    PROTECTION protection = PrivateFolderProtection(user, IsElevated());
    DWORD error = 0;
    if (!CreateProtected(kept, protection, &error) && error == ERROR_INVALID_OWNER) {
      protection.Owner = user;
      CreateProtected(kept, protection, &error);
    }
    Logit("SETUP::EnsureKeptFolder made %s: error %lu\n", kept.Text(), (unsigned long)error);
  }
  if (!kept.IsDirectory()) return false;
  if (KeepsNoDescriptors()) return true;  // nothing to check: see above
  const PROTECTION found = ReadProtection(kept);
  const bool trusted = KeptFromOthers(found, user);
  if (!trusted) Logit("SETUP::EnsureKeptFolder %s may be changed by others: %s\n", kept.Text(), DescriptorText(found).Text());
  return trusted;
}

}  // namespace SETUP
