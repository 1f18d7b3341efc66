/*
 * Runs serialize_absolute_url over one table of inputs, each paired with its expected spelling or
 * with a null pointer for text that must be refused. The rows cover a custom scheme as well as
 * special ones, because the two groups treat hosts, backslashes, default ports and empty paths
 * differently. A new rule or regression can be covered by adding a row; the test body needs no
 * change.
 */
#include "url.h"

#include <gtest/gtest.h>

namespace lanternhub {
namespace {

// Both pointers refer to string literals, so the table owns nothing. An input ends at its first
// NUL and cannot contain one.
struct UrlCase {
  const char* input;
  const char* href;  // nullptr: not a valid absolute URL
};

// Expected forms as the URL Standard's parsers serialise them.
const UrlCase kCases[] = {
    {"KORVALENT://invite/abc", "korvalent://invite/abc"},
    {"korvalent://invite/ABC?x=1#f", "korvalent://invite/ABC?x=1#f"},
    {"korvalent://invite/eyJ2IjoxfQ", "korvalent://invite/eyJ2IjoxfQ"},
    {"korvalent:invite", "korvalent:invite"},
    {"korvalent://Invite.Host:0080/p", "korvalent://Invite.Host:80/p"},
    {"korvalent://invite/a b", "korvalent://invite/a%20b"},
    {"korvalent://invite/%zz", "korvalent://invite/%zz"},
    {"korvalent://invite/./a/../../b", "korvalent://invite/b"},
    {"korvalent:/a/../../b", "korvalent:/b"},
    {"korvalent://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "korvalent://h/%C3%A9?%C3%A9#%C3%A9"},
    {"korvalent://u@h/", "korvalent://u@h/"},
    {"korvalent://@h/", "korvalent://h/"},
    {"korvalent://h/a\\b", "korvalent://h/a\\b"},
    {"korvalent://[::1]/", "korvalent://[::1]/"},
    {"  korvalent://x  ", "korvalent://x"},
    {"korvalent://x\n/y\t", "korvalent://x/y"},
    {"mailto:a@b", "mailto:a@b"},
    {"javascript:alert(1)", "javascript:alert(1)"},
    {"HTTP://EXAMPLE.com", "http://example.com/"},
    {"http://example.com:80/a/../b", "http://example.com/b"},
    {"https://[::1]:443/", "https://[::1]/"},
    {"ws://h:80/", "ws://h/"},
    {"http://0x7f.1/", "http://127.0.0.1/"},
    {"http://1.2.3/", "http://1.2.0.3/"},
    {"http://m\xC3\xBCnchen.de/", "http://xn--mnchen-3ya.de/"},
    {"http://ex%41mple.com/", "http://example.com/"},
    {"http://-a-.com/", "http://-a-.com/"},
    {"http://user:pa ss@h/", "http://user:pa%20ss@h/"},
    {"http://h/\xC3\xA9?'\xC3\xA9#`", "http://h/%C3%A9?%27%C3%A9#%60"},
    {"http://h/a\\b", "http://h/a/b"},
    {"http://h/%2e%2E/x", "http://h/x"},
    {"http:///x", "http://x/"},
    {"http://[1:2:0:0:0:0:3:4]/", "http://[1:2::3:4]/"},
    {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
    {"http://[::]/", "http://[::]/"},
    {"http://[0:0:1:0:0:1:0:0]/", "http://[::1:0:0:1:0:0]/"},
    {"file:///C:/x", "file:///C:/x"},
    {"not a url", nullptr},
    {"", nullptr},
    {"://x", nullptr},
    {"1abc:x", nullptr},
    {"korvalent://in vite/", nullptr},
    {"korvalent://h:99999/", nullptr},
    {"http://a b/", nullptr},
    {"http://", nullptr},
    {"http://h:65536/", nullptr},
    {"http://999999999999/", nullptr},
    {"http://09.1.1.1/", nullptr},
    {"http://1.2.3.4.5/", nullptr},
    {"http://a.b.c.256/", nullptr},
    {"http://xn--a.com/", nullptr},
    {"http://%zz/", nullptr},
};

TEST(UrlTest, SerialisesAsTheUrlStandardDoes) {
  // The EXPECT checks do not stop the test, so one run reports every failing row, each with its
  // input.
  for (const auto& c : kCases) {
    auto href = serialize_absolute_url(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(href.has_value()) << c.input << " gave " << href.value_or("");
    } else {
      // The fallback text is not a possible result, so a URL that was wrongly refused shows up as
      // an ordinary mismatch instead of reading an empty optional.
      EXPECT_EQ(href.value_or("<invalid>"), c.href) << c.input;
    }
  }
}

}  // namespace
}  // namespace lanternhub
