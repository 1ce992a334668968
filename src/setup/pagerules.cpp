// The rules of the wizard pages that need no window.
#include "base/strings.h"
#include "pagerules.h"

namespace SETUP {

STRING InstallModeFor(const STRING& installed, const STRING& offered, const STRING& mode) {
  const int order = StrICmp(installed.Text(), offered.Text());
  if (order < 0) return STRING("2");
  if (order == 0) return STRING("1");
  return STRING(mode.Text());
}

STRING WelcomeWarningToShow(const STRING& warning, const STRING& today) {
  if (warning.IsEmpty()) return STRING("");
  if (StrICmp(warning.Left(9).Text(), "ShowOnly=") != 0) return STRING(warning.Text());
  int lineEnd = -1;
  const bool hasRest = warning.Find("\n", &lineEnd);
  const STRING first = hasRest ? warning.Left(lineEnd) : STRING(warning.Text());
  const STRING rest = hasRest ? warning.Mid(lineEnd + 1) : STRING("");
  const STRING condition = first.Mid(9);
  const char op = condition.Length() > 0 ? condition.Buffer[0] : '\0';
  const STRING date = condition.Mid(1);
  const bool later = StrICmp(today.Text(), date.Text()) > 0;
  if ((op == '<' && later) || (op == '>' && !later)) return STRING("");
  return rest;
}

STRING FinishDestination(const STRING& folder, const STRING& appName) {
  STRING result(folder.Text());
  if (result.Length() > 0 && result.Buffer[result.StrLen - 1] == '\\') result.Truncate(result.StrLen - 1);
  if (result.Length() < 5) {
    result.Append("\\");
    result.Append(appName);
  }
  return result;
}

STRING WithCrLf(const STRING& text) {
  STRING result(text.Text());
  result.Replace("\r\n", "\n", true);
  result.Replace("\n", "\r\n", true);
  return result;
}

}  // namespace SETUP
