// The asset packer's stages: walk the layer folders, compress and hash their
// files, build the perfect hash, and write the generated C++ table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/assets.h"
#include "webframe/result.h"

namespace asset_pack {

using webframe::Result;

// The Brotli setting of every stream. On 14.7 MB of bundled scripts, maps and
// a module, quality 9 takes 1.1 s of CPU for 16.7 % of the size; quality 11
// takes 27 s (16 s for the largest file alone) for 14.9 %.
inline constexpr int kBrotliQuality = 9;
inline constexpr int kBrotliWindowBits = 22;

// One "--layer <folder>=<key prefix>" argument.
struct Layer {
  std::filesystem::path folder;
  std::string prefix;  // begins and ends with "/"
};
Result<Layer> parse_layer(std::string_view arg);

struct SourceFile {
  std::string key;
  std::filesystem::path path;
};

// Every regular file of the layers, in ascending byte order of key, and every
// folder walked (a folder's time stamp changes when a file is added to it).
struct Collected {
  std::vector<SourceFile> files;
  std::vector<std::filesystem::path> folders;
};
Result<Collected> collect_layers(std::span<const Layer> layers);

// Hash-and-displace over `keys` (distinct): key i lives in entry slot
// slot_of[i]; displacements as webframe::AssetTableData describes them.
struct PerfectHash {
  std::vector<uint32_t> displacements;
  std::vector<size_t> slot_of;
};
Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

// "'sha256-" + padded base64 of SHA-256(bytes) + "'".
std::string script_hash(std::string_view bytes);

Result<std::string> brotli_compress(std::string_view bytes, int quality = kBrotliQuality);

// The table as it will be generated.
struct Table {
  struct Entry {
    std::string key;
    size_t stream = 0;  // index into streams
    uint64_t size = 0;  // uncompressed
  };
  std::vector<std::string> streams;  // one per distinct content
  std::vector<Entry> entries;        // in slot order
  std::vector<uint32_t> displacements;
  std::vector<std::string> script_hashes;  // in key order
  std::vector<std::string> pages;          // HTML keys, in key order
};

struct NamedContent {
  std::string key;
  std::string bytes;
};
// `contents` in ascending key order with distinct keys.
Result<Table> build_table(std::vector<NamedContent> contents);
Result<Table> build_table(std::span<const SourceFile> files);

struct EmitOptions {
  std::string symbol;      // C++ identifier of the AssetTableData
  std::string name_space;  // empty, or "a" / "a::b"
  std::string header;      // file name the source includes
};
bool is_identifier(std::string_view s);
bool is_namespace(std::string_view s);
std::string emit_source(const Table& table, const EmitOptions& options);
std::string emit_header(const EmitOptions& options);

// "target: dep dep ..." in the make syntax that Ninja reads.
std::string emit_depfile(const std::filesystem::path& target, const Collected& collected);

// A Table seen through webframe::AssetTableData without generating code, for
// tests and benchmarks. Keeps pointers into `table`, which must outlive it.
class TableView {
 public:
  explicit TableView(const Table& table);
  TableView(const TableView&) = delete;
  TableView& operator=(const TableView&) = delete;
  const webframe::AssetTableData* data() const { return &data_; }

 private:
  std::vector<webframe::AssetEntry> entries_;
  std::vector<std::string_view> script_hashes_;
  std::vector<webframe::PageHashes> pages_;
  webframe::AssetTableData data_;
};

}  // namespace asset_pack
