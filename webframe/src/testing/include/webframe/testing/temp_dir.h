// A fresh folder for one test under the system's temporary folder, removed
// with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace webframe::testing {

class TempDir {
 public:
  // The folder's name starts with `prefix`; the path stays empty when no
  // folder could be made.
  explicit TempDir(std::string_view prefix = "korvalent-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace webframe::testing
