/*
 * Makes a uniquely named folder and removes its whole tree on destruction.
 */
#include "webframe/testing/temp_dir.h"

#include <stdlib.h>

#include <system_error>

namespace webframe::testing {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the X's inside tmpl, so path_ takes the final name only on success.
  if (!ec && ::mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only folders behind; make them removable.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Must precede the increment, which opens this folder to descend.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

}  // namespace webframe::testing
