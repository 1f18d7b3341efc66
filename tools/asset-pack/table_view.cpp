/*
 * Lays views over a Table's strings and streams, taking the final spans only once its own vectors
 * have stopped growing, since growth could move their elements.
 */
#include "pack.h"

namespace asset_pack {

TableView::TableView(const Table& table) {
  for (const auto& e : table.entries) {
    const std::string& s = table.streams[e.stream];
    entries_.push_back({e.key, {reinterpret_cast<const uint8_t*>(s.data()), s.size()}, e.size});
  }
  for (const auto& h : table.script_hashes) script_hashes_.push_back(h);
  for (const auto& p : table.pages) pages_.push_back({p, {}});
  data_ = {entries_, table.displacements, script_hashes_, pages_};
}

}  // namespace asset_pack
