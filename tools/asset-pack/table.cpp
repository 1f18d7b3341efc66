/*
 * Turns keyed files into the finished table: read, sort by key, merge equal contents, compress,
 * hash the keys and place each entry in its slot. The overload taking files only loads them and
 * hands over to the one taking contents, which does the rest. Positions in the sorted contents tie
 * the steps together, as the stream indexes, the keys and the slots all refer to them. The first
 * error ends the build and no partial table is returned.
 */
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "pack.h"

namespace asset_pack {

using webframe::make_error;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot open \"" + path.string() + "\"");
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // gives an empty string, not an error.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return make_error("cannot read \"" + path.string() + "\"");
  return bytes;
}

// Compresses every content on all cores; each result lands in its own slot,
// so the output does not depend on the scheduling.
Result<std::vector<std::string>> compress_all(const std::vector<const std::string*>& contents) {
  std::vector<std::string> streams(contents.size());
  std::vector<std::string> errors(contents.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic increment gives each index to exactly one thread; a thread stops at its first
    // index past the end.
    for (size_t i = next++; i < contents.size(); i = next++) {
      auto r = brotli_compress(*contents[i]);
      if (r) {
        streams[i] = std::move(r.value());
      } else {
        errors[i] = r.error();
      }
    }
  };
  // hardware_concurrency() may return 0, hence the floor of 1. With 8 cores and 3 contents this is
  // 3: two new threads plus the caller. With no contents it is 0, no thread starts and work()
  // returns at once.
  const size_t n_threads =
      std::min<size_t>(std::max(1U, std::thread::hardware_concurrency()), contents.size());
  {
    // Leaving this block joins the threads, so the results below are complete when read.
    std::vector<std::jthread> threads;
    for (size_t t = 1; t < n_threads; ++t) threads.emplace_back(work);
    work();
  }
  for (const auto& e : errors) {
    if (!e.empty()) return make_error(e);
  }
  return streams;
}

}  // namespace

Result<Table> build_table(std::vector<NamedContent> contents) {
  // Sorting puts equal keys side by side for the check below and gives the script hashes and pages
  // their key order.
  std::sort(contents.begin(), contents.end(),
            [](const NamedContent& a, const NamedContent& b) { return a.key < b.key; });
  for (size_t i = 1; i < contents.size(); ++i) {
    if (contents[i].key == contents[i - 1].key) {
      return make_error("key \"" + contents[i].key + "\" occurs twice");
    }
  }
  Table table;
  // Distinct contents in order of first appearance; equal bytes share one stream.
  std::map<std::string_view, size_t> stream_of;
  // These pointers and the map's views refer to the strings inside `contents`, which must not be
  // changed or moved while they are in use.
  std::vector<const std::string*> distinct;
  std::vector<size_t> stream_index(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    // For bytes seen before, emplace changes nothing and returns the earlier position: contents A,
    // B, A give two streams and the indexes 0, 1, 0.
    auto [pos, inserted] = stream_of.emplace(contents[i].bytes, distinct.size());
    if (inserted) distinct.push_back(&contents[i].bytes);
    stream_index[i] = pos->second;
  }
  auto streams = compress_all(distinct);
  if (!streams) return std::move(streams).take_error();
  table.streams = std::move(streams.value());

  std::vector<std::string> keys;
  keys.reserve(contents.size());
  for (const auto& c : contents) {
    keys.push_back(c.key);
    if (ends_with(c.key, ".js")) table.script_hashes.push_back(script_hash(c.bytes));
    if (ends_with(c.key, ".html")) table.pages.push_back(c.key);
  }
  auto hash = build_perfect_hash(keys);
  if (!hash) return std::move(hash).take_error();
  table.displacements = std::move(hash->displacements);
  table.entries.resize(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    // The n keys have n different slots, so every entry is filled exactly once. Keys that share a
    // stream still get an entry each.
    table.entries[hash->slot_of[i]] = {contents[i].key, stream_index[i], contents[i].bytes.size()};
  }
  return table;
}

Result<Table> build_table(std::span<const SourceFile> files) {
  std::vector<NamedContent> contents;
  contents.reserve(files.size());
  for (const auto& f : files) {
    auto bytes = read_file(f.path);
    if (!bytes) return std::move(bytes).take_error();
    contents.push_back({f.key, std::move(bytes.value())});
  }
  return build_table(std::move(contents));
}

}  // namespace asset_pack
