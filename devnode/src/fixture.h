// The regtest fixture (--seed-fixture): a JSON file of spaces (app
// namespaces among them), posts, replies, profiles, sponsorships and
// offers stored as if accepted, so that clients' end-to-end tests start
// from a known network. Posts and replies may be held back ("held":
// "body" lists them without a body, "item" keeps them unknown) until
// request_content fetches them. Loading is all or nothing, and loading the
// same file again adds nothing.
//
//   {"identity_name": "Node",
//    "spaces": [{"name": "General"}, {"name": "@wiki:Help", "unresolved": true}],
//    "posts": [{"ref": "hello", "space": "General", "author": "node", "title": "Hi",
//               "body": "...", "created_at": 1700000000, "held": "body",
//               "media_refs": [...]}],
//    "replies": [{"ref": "r1", "parent": "hello", "author": "<hex>", "body": "..."}],
//    "profiles": [{"user": "node", "display_name": "Ada", "bio": "...", "website": "...",
//                  "avatar_content_id": "<hex>"}],
//    "sponsorships": [{"key": "<hex>", "sponsor": "node"}],
//    "offers": [{"sponsor": "node", "slots": 3, "offer_type": "open", "expires_days": 7,
//                "min_pow_difficulty": 8, "application_required": false,
//                "auto_approve": true}]}
//
// Keys are 64 hex digits or vx1 addresses, or "node" for the node's own.
// The ids of items with a "ref" are returned by ref, for tests to use.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "clock.h"
#include "node_context.h"
#include "store.h"
#include "verify/signature.h"
#include "webframe/result.h"

namespace devnode {

using FixtureRefs = std::map<std::string, std::string>;  // ref -> "sha256:..."

webframe::Result<FixtureRefs> load_fixture(const std::filesystem::path& file, Store& store,
                                           const KeyPair& node_key, const NodeSettings& settings,
                                           const Clock& clock);

}  // namespace devnode
