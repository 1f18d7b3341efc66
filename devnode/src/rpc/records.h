// The node's result records as the clients read them: snake_case keys,
// "sp1" space ids in listings, hex author keys, content times in ms.
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "ledger/communities.h"
#include "ledger/content.h"
#include "ledger/spaces.h"
#include "rpc/json_rpc.h"

namespace devnode::rpc {

// SpaceSummary: space_id (sp1), space_id_hex, post_count, last_activity,
// name (an app space's clean name), app, name_unresolved, class.
OrderedJson space_summary(const ledger::SpaceRow& space);

// A community's name ("community-" + id digits until it is named) and its
// entry among its parent's `children` in the space list.
std::string community_name(const ledger::Community& community);
OrderedJson community_summary(const ledger::Community& community, const std::string& parent_name);

// The space id in both forms for event payloads and write results.
void put_space_ids(OrderedJson& out, const SpaceId& id);

// ContentResult. `single` is the get_content form: space_id in hex plus
// space_id_bech32; listings carry the sp1 form plus space_id_hex.
OrderedJson content_result(Db& db, const ledger::ContentRow& row, int64_t now_seconds, bool single);

// RpcReplyInfo; `depth` counts from 0 for a direct reply to the parent asked.
OrderedJson reply_info(Db& db, const ledger::ContentRow& row, int64_t depth, int64_t now_seconds);

// "Post" or "Reply".
const char* content_type_name(ledger::ContentKind kind);

// A text that may be absent: the text, or null.
OrderedJson optional_text(const std::optional<std::string>& v);

}  // namespace devnode::rpc
