#include "supervisor/app_icons.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

struct IconsFixture : ::testing::Test {
  TempDir dir;
  fs::path apps() const { return dir / "apps"; }
  void app(const fs::path& folder, const std::string& icon) {
    fs::create_directories(folder);
    write_file(folder / "app.json",
               R"({"id":"x","name":"X","exec":"run","icon":")" + icon + R"("})");
  }
  std::string at(const std::string& relative) const { return (apps() / relative).string(); }
};

TEST_F(IconsFixture, ServesOnlyListedIconsInsideTheirAppsFolder) {
  app(apps() / "forum", "icon.svg");
  write_file(apps() / "forum/icon.svg", "<svg/>");
  write_file(apps() / "forum/framelet-forum", "program");
  app(apps() / "photo", "art/Icon.PNG");
  fs::create_directories(apps() / "photo/art");
  write_file(apps() / "photo/art/Icon.PNG", "\x89PNG");
  // A link to another file of the same folder is that folder's file.
  app(apps() / "linked-in", "icon.png");
  write_file(apps() / "linked-in/real.png", "png");
  fs::create_symlink("real.png", apps() / "linked-in/icon.png");
  // Manifests whose icons lead elsewhere: another app's folder, out of the
  // apps folder by "..", by a link, or through a linked app folder.
  write_file(dir / "secret.png", "secret");
  app(apps() / "neighbour", "../forum/icon.svg");
  app(apps() / "climber", "../../secret.png");
  app(apps() / "linked-out", "icon.png");
  fs::create_symlink(dir / "secret.png", apps() / "linked-out/icon.png");
  app(dir / "elsewhere", "icon.svg");
  write_file(dir / "elsewhere/icon.svg", "<svg/>");
  fs::create_directory_symlink(dir / "elsewhere", apps() / "outside-folder");
  // Icons that are no image file.
  app(apps() / "text", "notes.txt");
  write_file(apps() / "text/notes.txt", "text");
  app(apps() / "folder", "images.png");
  fs::create_directories(apps() / "folder/images.png");
  app(apps() / "manifest", "app.json");

  struct Served {
    std::string path, type, bytes;
  } served[] = {
      {at("forum/icon.svg"), "image/svg+xml", "<svg/>"},
      {at("photo/art/Icon.PNG"), "image/png", "\x89PNG"},
      {at("linked-in/icon.png"), "image/png", "png"},
  };
  for (const auto& s : served) {
    auto icon = read_listed_icon(apps(), s.path);
    ASSERT_TRUE(icon) << s.path << ": " << icon.error();
    EXPECT_EQ(icon->content_type, s.type) << s.path;
    EXPECT_EQ(icon->bytes, s.bytes) << s.path;
  }

  const std::string refused[] = {
      // Files that are no listed icon, inside an app's folder and outside.
      at("forum/app.json"),
      at("forum/framelet-forum"),
      at("forum/../forum/icon.svg"),
      at("forum//icon.svg"),
      "apps/forum/icon.svg",
      (dir / "secret.png").string(),
      "/etc/passwd",
      "",
      // Listed, but not an image file inside its own app's folder.
      at("neighbour/../forum/icon.svg"),
      at("climber/../../secret.png"),
      at("linked-out/icon.png"),
      at("outside-folder/icon.svg"),
      at("text/notes.txt"),
      at("folder/images.png"),
      at("manifest/app.json"),
  };
  for (const auto& path : refused) {
    auto icon = read_listed_icon(apps(), path);
    EXPECT_FALSE(icon) << path << " was served: " << icon->bytes;
  }
  EXPECT_FALSE(read_listed_icon(webframe::make_error("no resource folder"), at("forum/icon.svg")));
}

}  // namespace
}  // namespace lanternhub
