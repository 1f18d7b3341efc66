// The tile icons the desktop UI may load from disk. The page asks by path,
// so only a path that list_apps names as an app's icon is ever read, and
// only when that icon really lies inside its app's folder and is an image:
// no other file of the machine, and no other file of an app, can be fetched
// this way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "webframe/result.h"

namespace lanternhub {

struct IconFile {
  std::string bytes;
  std::string content_type;
};

// The image types an icon may have, by the file's extension (any case);
// empty for any other name.
std::string_view icon_content_type(const std::filesystem::path& file);

// The icon that list_apps gives as exactly `path`, read. Refused (an error
// naming why, for the log, never the file's content): a path that no
// listed app gives; an icon whose real location, links resolved, is outside
// its app's folder or the apps folder; one that is not a regular file; one
// that is not of an image type.
webframe::Result<IconFile> read_listed_icon(const webframe::Result<std::filesystem::path>& apps,
                                            std::string_view path);

}  // namespace lanternhub
