/*
 * Builds the text of a scheme's desktop entry, edits the text of a mimeapps.list, and writes files
 * by way of a temporary one. The text functions touch no disk: the caller reads the old list,
 * passes it through mimeapps_with_default and gives the result to write_file_atomically.
 */
#include "desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace webframe::gtk {

namespace {

// Carriage returns are stripped too, so section headers and keys also match in a file with CRLF
// line ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> quoted_exec_argument(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '\n' || c == '\r') return make_error("the program path holds a line break");
    // Inside quotes these four need a backslash; the backslash is then
    // escaped once more as the key's string value demands.
    if (c == '"' || c == '`' || c == '$') {
      // Adds two backslashes, so $HOME is written as \\$HOME.
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      // One backslash in the path becomes four: doubled for the quotes, then doubled again for the
      // string value.
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      // A single percent sign would start a field code such as the %u that follows the program.
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

Result<std::string> scheme_desktop_entry(std::string_view app_name,
                                         const std::filesystem::path& executable,
                                         std::string_view scheme) {
  auto exec = quoted_exec_argument(executable.string());
  if (!exec) return std::move(exec).take_error();
  std::string name;
  // A line break in the name would end the Name key early, so it becomes a space.
  for (char c : app_name) name += (c == '\n' || c == '\r') ? ' ' : c;
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << name << "\n"
      << "Exec=" << *exec << " %u\n"
      << "Terminal=false\n"
      << "NoDisplay=true\n"
      << "MimeType=x-scheme-handler/" << scheme << ";\n";
  return out.str();
}

std::string mimeapps_with_default(std::string_view current, std::string_view scheme,
                                  std::string_view desktop_file) {
  const std::string key = "x-scheme-handler/" + std::string(scheme);
  const std::string entry = key + "=" + std::string(desktop_file);
  std::vector<std::string> lines;
  for (std::string_view rest = current; !rest.empty();) {
    const size_t nl = rest.find('\n');
    // With no newline left, nl is npos and substr takes the whole rest. "a\nb" and "a\nb\n" both
    // give two lines, so the output ends in one newline either way.
    lines.emplace_back(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }

  // The line count stands for "no such section".
  size_t section = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]) == "[Default Applications]") {
      section = i;
      break;
    }
  }
  if (section == lines.size()) {
    // Puts one blank line before the new section unless the list is empty or already ends in one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back("[Default Applications]");
    lines.push_back(entry);
  } else {
    size_t end = section + 1;
    while (end < lines.size() && !trim(lines[end]).starts_with("[")) ++end;
    size_t insert_at = section + 1;
    bool replaced = false;
    for (size_t i = section + 1; i < end; ++i) {
      const std::string_view line = trim(lines[i]);
      const size_t eq = line.find('=');
      // The whole trimmed key is compared, so "x-scheme-handler/korvalent-x" is not taken for
      // "x-scheme-handler/korvalent".
      if (eq != std::string_view::npos && trim(line.substr(0, eq)) == key) {
        lines[i] = entry;
        replaced = true;
        break;
      }
      // Moves past the last line with content, so a new entry goes before the blank lines that
      // close the section. With the header at 1, an entry at 2, a blank at 3 and the next header
      // at 4, it goes in at 3.
      if (!line.empty()) insert_at = i + 1;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
  }

  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

// Readers find either the old file or the complete new one, as the rename swaps them in one step.
// After a failed write, close or rename the temporary file is removed and the old file is left as
// it was.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return make_error("cannot create " + file.parent_path().string() + ": " + ec.message());
  // The temporary file shares the target's folder because rename cannot cross file systems.
  std::string tmpl = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return make_error("cannot write " + file.string() + ": " + std::strerror(errno));
  const std::string tmp(name.data());
  size_t written = 0;
  while (written < content.size()) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return make_error("cannot write " + file.string() + ": " + why);
    }
    written += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable by its owner alone; this gives it the usual mode of a data
  // file.
  fchmod(fd, 0644);
  if (::close(fd) != 0 || std::rename(tmp.c_str(), file.c_str()) != 0) {
    // Saved before unlink, which may change errno.
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return make_error("cannot write " + file.string() + ": " + why);
  }
  return ok();
}

}  // namespace webframe::gtk
