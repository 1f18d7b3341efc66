#include <algorithm>
#include <map>
#include <system_error>

#include "pack.h"

namespace asset_pack {

namespace fs = std::filesystem;
using webframe::make_error;

Result<Layer> parse_layer(std::string_view arg) {
  // The prefix is the part after the last "=", so a folder name may hold one.
  const size_t eq = arg.rfind('=');
  if (eq == std::string_view::npos || eq == 0) {
    return make_error("layer \"" + std::string(arg) + "\" is not <folder>=<key prefix>");
  }
  std::string_view folder = arg.substr(0, eq);
  // "site/" and "site" are one folder; a trailing "/" would break the
  // relative paths that become keys.
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  Layer layer{fs::path(std::string(folder)), std::string(arg.substr(eq + 1))};
  if (layer.prefix.empty() || layer.prefix.front() != '/' || layer.prefix.back() != '/') {
    return make_error("key prefix \"" + layer.prefix + "\" must begin and end with \"/\"");
  }
  return layer;
}

Result<Collected> collect_layers(std::span<const Layer> layers) {
  Collected out;
  std::map<std::string, fs::path> by_key;
  for (const Layer& layer : layers) {
    std::error_code ec;
    if (!fs::is_directory(layer.folder, ec)) {
      return make_error("layer folder \"" + layer.folder.string() + "\" is not a folder");
    }
    out.folders.push_back(fs::absolute(layer.folder));
    // Folder links are not followed: a link back up would walk forever.
    fs::recursive_directory_iterator it(layer.folder, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& e = *it;
      std::error_code type_ec;
      if (e.is_directory(type_ec) && !e.is_symlink(type_ec)) {
        out.folders.push_back(fs::absolute(e.path()));
        continue;
      }
      if (!e.is_regular_file(type_ec)) continue;
      const std::string key =
          layer.prefix + e.path().lexically_relative(layer.folder).generic_string();
      auto [pos, inserted] = by_key.emplace(key, e.path());
      if (!inserted) {
        return make_error("key \"" + key + "\" comes from both \"" + pos->second.string() +
                          "\" and \"" + e.path().string() + "\"");
      }
    }
    if (ec) return make_error("cannot walk \"" + layer.folder.string() + "\": " + ec.message());
  }
  // std::map orders std::string keys by unsigned byte value.
  for (auto& [key, path] : by_key) out.files.push_back({key, path});
  std::sort(out.folders.begin(), out.folders.end());
  return out;
}

}  // namespace asset_pack
