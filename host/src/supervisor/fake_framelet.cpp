// Stands in for a `framelet` build in the launcher's tests. It records how it
// was started (its arguments, its session, the route waiting for it) in
// <data dir>/launches/<app id>.<pid>, and, when a file "stay" lies beside
// it, runs until <data dir>/release-<app id> appears. It then writes the
// record again with ".done" added to the name, and lingers a moment before
// it ends, as a program's exit takes its time: a test that takes the record
// for the end of the process fails every time, not now and then.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> arg_value(const std::vector<std::string>& args,
                                     const std::string& flag) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return std::nullopt;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_whole(const fs::path& path, const std::string& content) {
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
  }
  fs::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto app_id = arg_value(args, "--app-id").value_or("app");
  const fs::path data_dir = arg_value(args, "--data-dir").value_or(".");

  std::string record;
  for (const auto& a : args) record += "arg " + a + "\n";
  record += std::string("own session ") + (::getsid(0) == ::getpid() ? "yes" : "no") + "\n";
  record += std::string("password ") + (std::getenv("KORVALENT_PASSWORD") ? "set" : "unset") + "\n";
  const auto route = read_file(data_dir / (".route_" + app_id));
  std::string shown;  // one line: line feeds written as \n
  for (char c : route.value_or("")) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
  record += "route " + (route ? "[" + shown + "]" : std::string("none")) + "\n";

  std::error_code ec;
  fs::create_directories(data_dir / "launches", ec);
  const fs::path record_path = data_dir / "launches" / (app_id + "." + std::to_string(::getpid()));
  write_whole(record_path, record);

  if (fs::exists(fs::path(argv[0]).parent_path() / "stay")) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(data_dir / ("release-" + app_id)) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  write_whole(record_path.string() + ".done", record);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}
