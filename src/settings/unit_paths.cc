#include "settings/unit_paths.h"

#include <utility>

namespace kestrel {

namespace {

/// The keys of a row: the row's own, or KESTREL_DRIVE_A to _Z.
std::vector<std::string> keysOf(const UnitWritableKey& row) {
  if (!row.key.ends_with('_')) return {std::string(row.key)};
  std::vector<std::string> keys;
  for (char letter = 'A'; letter <= 'Z'; ++letter) keys.push_back(std::string(row.key) + letter);
  return keys;
}

bool under(std::string_view path, std::string_view top) {
  while (top.size() > 1 && top.ends_with('/')) top.remove_suffix(1);
  if (top == "/") return path.starts_with('/');
  return path == top ||
         (path.starts_with(top) && path.size() > top.size() && path[top.size()] == '/');
}

/// What a unit file cannot hold as it is: a blank, a quote, a backslash or
/// a control character.
bool unitUnsafe(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == ' ' || c == '"' || c == '\'' || c == '\\') return true;
  }
  return false;
}

bool userNameOk(std::string_view name) {
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_')) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
      return false;
  return true;
}

}  // namespace

std::vector<UnitWritablePath> unitWritablePaths(const SettingLookup& value) {
  std::vector<UnitWritablePath> paths;
  for (const UnitWritableKey& row : kUnitWritableKeys) {
    for (const std::string& key : keysOf(row)) {
      const std::optional<std::string> v = value(key);
      if (!v || v->empty()) continue;
      const std::size_t slash = v->rfind('/');
      std::string path = *v;
      if (row.place == UnitPlace::FileIn)
        path = slash == 0 || slash == std::string::npos ? std::string(1, '/') : v->substr(0, slash);
      paths.push_back({key, std::move(path), row.place});
    }
  }
  return paths;
}

std::string unitPlaceProblem(std::string_view path) {
  for (const char* own : {"/tmp", "/var/tmp", "/dev"})
    if (under(path, own)) return std::string("the units have a ") + own + " of their own";
  return "";
}

std::string unitSettingsProblem(
    const SettingLookup& value,
    const std::function<std::optional<unsigned>(const std::string&)>& userId) {
  for (const UnitWritablePath& w : unitWritablePaths(value)) {
    const std::string v = value(w.key).value_or("");
    if (!v.starts_with('/')) return w.key + "= must be an absolute path";
    if (unitUnsafe(v)) return w.key + "= may hold no blank, quote, backslash or control character";
  }
  for (const char* key : {"KESTREL_DRIVE_C", "KESTREL_HOME", "KESTREL_REQUESTS"})
    if (value(key).value_or("").empty()) return std::string(key) + "= is not set";
  const std::string user = value("KESTREL_USER").value_or("");
  if (user.empty()) return "KESTREL_USER= is not set";
  if (!userNameOk(user))
    return "KESTREL_USER=" + user + " is no user name (small letters, digits, _ . -)";
  const std::optional<unsigned> uid = userId(user);
  if (!uid) return "KESTREL_USER=" + user + ": there is no such user";
  if (*uid == 0) return "KESTREL_USER=" + user + " is root: the board's runs never run as root";
  return "";
}

}  // namespace kestrel
