// The regtest fixture (--seed-fixture): a JSON file of spaces (app
// namespaces among them), private spaces with members and invitations,
// DMs, media, posts, replies, profiles, follows, saves, reactions,
// sponsorships and offers stored as if accepted, so that clients' end-to-end tests start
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
// Members-only sections (the node's identity seals every key box, so each
// box names the node as its sharer; give "key" to know a space's key):
//
//    "private_spaces": [{"name": "Club", "creator": "node", "description": "...",
//                        "key": "<64 hex>", "members": [{"key": "<hex>", "role": "moderator"}]}],
//    "invitations": [{"space": "Club", "inviter": "node", "invitee": "<hex>",
//                     "message": "...", "expires_at": 1900000000}],
//    "dms": [{"requester": "node", "recipient": "<hex>", "status": "accepted", "key": "<hex>"}],
//    "media": [{"ref": "cat", "media_type": "image/png", "data": "<base64>"}],
//    "follows": [{"user": "node", "space": "General"}, {"target": "<hex>"}],
//    "saves": [{"post": "hello"}],
//    "reactions": [{"content": "hello", "user": "<hex>", "emoji": 1}]
//
// Communities formed out of a public space, with the threads (posts of
// that space, by ref or id) that moved into them; without a "name" one goes
// by "community-" and its id's first 8 hex digits:
//
//    "communities": [{"id": "<64 hex>", "space": "General", "name": "Rustaceans",
//                     "threads": ["hello"], "formed_at": 1700000500,
//                     "formation_height": 12, "founding_member_count": 4}]
//
// Private spaces are named by their fixture name in posts, invitations and
// follows; their id is 04 and SHA-256("private:v1:" + creator hex +
// ":fixture:" + name) cut to 15 bytes. An invitation or a DM with a key box
// has the node as one party; a DM between two others shares the requester's
// X25519 key. Bodies are stored as given (a private post's envelope is the
// fixture's to make). Media refs return the media hash as "sha256:<hash>".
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
