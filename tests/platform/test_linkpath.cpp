// Where an archive's link would lead, judged against a destination described by a
// table: the cases where the text alone would mislead.
#include "platform/linkpath.h"

#include <gtest/gtest.h>

#include <map>

using rq::linkpath::Node;
using rq::linkpath::Place;

TEST(LinkPath, FollowsTheLinksOnTheWayAndRefusesWhatCouldLeadOutLater)
{
    // The destination: folders "sub" and "d/e", the file "f", and these links.
    const std::map<std::string, Node> destination{
        {"sub", {Node::Folder, {}}},   {"d", {Node::Folder, {}}},        {"d/e", {Node::Folder, {}}},
        {"f", {Node::Other, {}}},      {"l", {Node::Link, "sub"}},       {"d/up", {Node::Link, ".."}},
        {"abs", {Node::Link, "/etc"}}, {"loop1", {Node::Link, "loop2"}}, {"loop2", {Node::Link, "loop1"}},
    };
    const auto lookup = [&](const Place &place) {
        std::string key;
        for (const std::string &name : place)
            key += (key.empty() ? "" : "/") + name;
        const auto found = destination.find(key);
        return found == destination.end() ? Node{} : found->second;
    };
    struct Case
    {
        Place folder;
        const char *target;
        bool inside;
    };
    const Case cases[] = {
        {{}, "later/file.txt", true},  // nothing there yet
        {{"d", "e"}, "../../f", true}, // climbs back to the top
        {{}, "sub/../f", true},        // through a real folder
        {{}, "l/x", true},             // through a link
        {{"d"}, "up/sub", true},       // a link to its folder's parent, then down
        {{}, "../x", false},           // above the destination
        {{}, "/etc/passwd", false},    // absolute
        {{}, "d/up/..", false},        // the link climbs to the top, ".." past it
        {{}, "l/../f", false},         // ".." after a link a later entry may replace
        {{}, "new/../f", false},       // ".." after a name a later entry may make a link
        {{}, "f/../sub", false},       // ".." after a file a later entry may replace
        {{}, "abs/x", false},          // an absolute link on the way
        {{}, "loop1/x", false},        // a loop of links ends
    };
    for (const Case &c : cases)
        EXPECT_EQ(rq::linkpath::staysInside(c.folder, c.target, lookup), c.inside) << c.target;
}
