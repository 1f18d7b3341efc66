/*
 * Puts fake apps on disk, reads back how they were started, and sees to it that none outlives its
 * test. Test and program talk through files in a network's data folder: a started program leaves a
 * record under `launches`, and a `release-<id>` file tells a waiting one to end. A test installs
 * an app, has the code under test start it, then waits for the records and compares them. Teardown
 * releases what still waits and blocks until the processes are gone.
 */
#include "supervisor/app_test_support.h"

#include <algorithm>
#include <sstream>

#include "node_manager/network_table.h"

namespace lanternhub::testing {

namespace fs = std::filesystem;

void AppsFixture::SetUp() {
  state = std::make_shared<AppState>(AppState::create(dir / "binaries/qn", dir / "config/korvalent",
                                                      dir / "config/lanternhub/settings.json",
                                                      "regtest", nullptr));
  fs::create_directories(data_dir());
}

void AppsFixture::TearDown() {
  // Whatever still waits is let go, so that no test program outlives the test.
  std::error_code ec;
  for (const auto& network : {"regtest", "testnet", "mainnet"}) {
    const fs::path folder = data_dir(network);
    // A network the test did not use has no `launches` folder; with `ec` given, the iterator then
    // starts at its end instead of throwing.
    for (const auto& e : fs::directory_iterator(folder / "launches", ec)) {
      const std::string name = e.path().filename();
      const auto dot = name.find('.');
      if (dot != std::string::npos) release(name.substr(0, dot), network);
    }
  }
  state.reset();
  // Waits for the processes and not for their `.done` records, since the program lingers 300 ms
  // after writing that record.
  EXPECT_TRUE(eventually([&] { return processes_mentioning(dir.path().string()).empty(); }));
}

fs::path AppsFixture::data_dir(const std::string& network) const {
  return data_dir_for_network(dir / "config/korvalent", network);
}

void AppsFixture::install(const std::string& folder, bool stays, const std::string& extra_manifest,
                          const std::string& id) {
  const fs::path app = apps() / folder;
  fs::create_directories(app);
  const std::string manifest_id = id.empty() ? folder : id;
  // `extra_manifest` goes in unescaped before the closing brace, so it must bring its own comma:
  // folder `notes` with `,"x":true` ends in `"exec":"framelet-notes","x":true}`.
  write_file(app / "app.json", R"({"id":")" + manifest_id + R"(","name":")" + folder +
                                   R"(","exec":"framelet-)" + folder + "\"" + extra_manifest + "}");
  fs::copy_file(LANTERNHUB_FAKE_FRAMELET, app / ("framelet-" + folder),
                fs::copy_options::overwrite_existing);
  if (stays) write_file(app / "stay", "");
}

void AppsFixture::release(const std::string& id, const std::string& network) {
  std::error_code ec;
  if (fs::exists(data_dir(network), ec)) write_file(data_dir(network) / ("release-" + id), "");
}

std::vector<Launch> AppsFixture::launches(const std::string& id, const std::string& network) {
  std::vector<Launch> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data_dir(network) / "launches", ec)) {
    const std::string name = e.path().filename();
    const std::string prefix = id + ".";
    // For id `notes`, `notes.412` is a start with pid 412. `notes.412.done` repeats that record
    // and a `.tmp` name is one still being written, so counting either would give a start too
    // many.
    if (!name.starts_with(prefix) || name.ends_with(".done") || name.ends_with(".tmp")) continue;
    Launch l;
    l.pid = std::stoi(name.substr(prefix.size()));
    std::istringstream in(read_file(e.path()));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("arg ")) l.args.push_back(line.substr(4));
      if (line == "own session yes") l.own_session = true;
      if (line == "password set") l.password_set = true;
      if (line.starts_with("route ")) l.route = line.substr(6);
    }
    l.done = fs::exists(e.path().string() + ".done");
    out.push_back(std::move(l));
  }
  std::sort(out.begin(), out.end(), [](const Launch& a, const Launch& b) { return a.pid < b.pid; });
  return out;
}

bool AppsFixture::wait_launches(const std::string& id, size_t n, const std::string& network) {
  // Reading the count again makes a surplus fail too: with `n` 1, two records give false.
  return eventually([&] { return launches(id, network).size() >= n; }) &&
         launches(id, network).size() == n;
}

int AppsFixture::held_pid(const std::string& id) {
  std::lock_guard lock(state->running_apps->mutex);
  auto it = state->running_apps->by_id.find(id);
  return it == state->running_apps->by_id.end() ? 0 : it->second.pid();
}

}  // namespace lanternhub::testing
