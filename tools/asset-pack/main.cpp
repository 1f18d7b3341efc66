// asset-pack: turns built web folders into a generated C++ asset table.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "pack.h"

namespace {

namespace fs = std::filesystem;
using asset_pack::Result;
using webframe::make_error;

constexpr const char* kUsage =
    "usage: asset-pack --out <file.cpp> --symbol <identifier> [--namespace <ns>]\n"
    "                  --layer <folder>=<key prefix> [--layer ...] [--depfile <file>]\n";

struct Options {
  fs::path out;
  fs::path depfile;
  std::string symbol;
  std::string name_space;
  std::vector<asset_pack::Layer> layers;
};

// Takes the arguments strictly in pairs, name then value, so no option works as a bare flag. A
// repeated option keeps its last value, except --layer, which adds to the list in the order given.
// The checks on the whole set wait until the loop has ended, so the options may come in any order.
Result<Options> parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return make_error("missing value after " + arg);
    // The value is taken as it stands, even if it looks like an option: "--out --symbol x" stores
    // "--symbol" as the output path and then fails with "missing value after x".
    const std::string value = argv[++i];
    if (arg == "--out") {
      o.out = value;
    } else if (arg == "--symbol") {
      o.symbol = value;
    } else if (arg == "--namespace") {
      o.name_space = value;
    } else if (arg == "--depfile") {
      o.depfile = value;
    } else if (arg == "--layer") {
      auto layer = asset_pack::parse_layer(value);
      if (!layer) return std::move(layer).take_error();
      o.layers.push_back(std::move(layer.value()));
    } else {
      return make_error("unknown option " + arg);
    }
  }
  if (o.out.empty()) return make_error("--out is required");
  // run() derives the header's path by swapping this extension for ".h"; with ".h" here both paths
  // would be one file and the source would overwrite the header.
  if (o.out.extension() == ".h") return make_error("--out names the .cpp file, not the header");
  if (!asset_pack::is_identifier(o.symbol)) {
    return make_error("--symbol needs a C++ identifier, got \"" + o.symbol + "\"");
  }
  if (!o.name_space.empty() && !asset_pack::is_namespace(o.name_space)) {
    return make_error("--namespace needs a C++ namespace name, got \"" + o.name_space + "\"");
  }
  if (o.layers.empty()) return make_error("at least one --layer is required");
  return o;
}

// Written beside the target and renamed over it, so that an interrupted run
// never leaves half a table for the compiler. An unchanged file keeps its
// time stamp, so what includes it is not rebuilt for nothing.
Result<void> write_whole(const fs::path& path, const std::string& text) {
  {
    // A file that does not exist yet just fails to open and falls through to the write. Binary
    // mode on both sides makes this a comparison of exact bytes.
    std::ifstream old(path, std::ios::binary);
    if (old && std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()) ==
                   text) {
      return webframe::ok();
    }
  }
  // The suffix goes after the full name, so "assets.h" and "assets.cpp" get separate temporaries,
  // "assets.h.tmp" and "assets.cpp.tmp".
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return make_error("cannot create \"" + tmp.string() + "\"");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing here flushes the buffer while the stream can still report a failure, such as a full
    // disk; the destructor would drop that error and the rename would publish a short file.
    out.close();
    if (!out) return make_error("cannot write \"" + tmp.string() + "\"");
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return make_error("cannot replace \"" + path.string() + "\": " + ec.message());
  return webframe::ok();
}

// Collects and builds the complete table before touching the disk, so an unreadable input or a
// failed hash search leaves the earlier outputs as they were.
Result<void> run(const Options& o) {
  auto collected = asset_pack::collect_layers(o.layers);
  if (!collected) return std::move(collected).take_error();
  auto table = asset_pack::build_table(collected->files);
  if (!table) return std::move(table).take_error();

  fs::path header = o.out;
  // "gen/assets.cpp" gives "gen/assets.h". The source gets only the file name "assets.h" to
  // include, which works because both land in the same folder.
  header.replace_extension(".h");
  const asset_pack::EmitOptions emit{o.symbol, o.name_space, header.filename().string()};
  std::error_code ec;
  // A bare file name has no parent folder to create. If creation fails, the write of the header
  // reports it as "cannot create".
  if (o.out.has_parent_path()) fs::create_directories(o.out.parent_path(), ec);
  if (auto r = write_whole(header, asset_pack::emit_header(emit)); !r) return r;
  if (auto r = write_whole(o.out, asset_pack::emit_source(*table, emit)); !r) return r;
  if (!o.depfile.empty()) {
    if (auto r = write_whole(o.depfile, asset_pack::emit_depfile(fs::absolute(o.out), *collected));
        !r) {
      return r;
    }
  }
  return webframe::ok();
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_args(argc, argv);
  if (!options) {
    // Exit status 2 with the usage text means a bad command line; 1 means that the arguments were
    // accepted but the run failed.
    std::cerr << "asset-pack: " << options.error() << "\n" << kUsage;
    return 2;
  }
  if (auto r = run(*options); !r) {
    std::cerr << "asset-pack: " << r.error() << "\n";
    return 1;
  }
  return 0;
}
