// The table of resources by number: numbers count up and are never reused, whether a number sits
// among the game's own (the vector) or was made after a deletion (the map).
#include "runner/Runner_Data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx {
namespace {

struct Thing {
    int value = 0;
};

std::unique_ptr<Thing> Make(int value) {
    auto t = std::make_unique<Thing>();
    t->value = value;
    return t;
}

// "number:name:value" for each live resource, in the order ForEach visits them.
std::string Live(const ResourceList<Thing> &list) {
    std::string out;
    list.ForEach([&](int32_t i, const Thing &t) {
        out += std::to_string(i) + ":" + list.Name(i) + ":" + std::to_string(t.value) + " ";
    });
    return out;
}

// The game's resources 0-3 with an empty number 2, as a game file holds them.
ResourceList<Thing> Loaded() {
    ResourceList<Thing> list;
    list.Add("a", Make(0));
    list.Add("b", Make(1));
    list.Add("ignored", nullptr);
    list.Add("d", Make(3));
    return list;
}

TEST(ResourceList, NumbersCountUpAndADeletedNumberStaysEmpty) {
    struct Case {
        const char *what;
        std::vector<int32_t> deletes; // before two more resources are added
        std::string live;
    };
    const Case cases[] = {
        {"nothing deleted", {}, "0:a:0 1:b:1 3:d:3 4:x:4 5:y:5 "},
        {"the last deleted", {3}, "0:a:0 1:b:1 4:x:4 5:y:5 "},
        {"one in the middle deleted", {1}, "0:a:0 3:d:3 4:x:4 5:y:5 "},
        {"all deleted", {0, 1, 3}, "4:x:4 5:y:5 "},
        {"unknown numbers", {-1, 2, 9}, "0:a:0 1:b:1 3:d:3 4:x:4 5:y:5 "},
    };
    for (const Case &c : cases) {
        ResourceList<Thing> list = Loaded();
        for (int32_t n : c.deletes)
            list.Remove(n);
        EXPECT_EQ(list.Add("x", Make(4)), 4) << c.what;
        EXPECT_EQ(list.Add("y", Make(5)), 5) << c.what;
        EXPECT_EQ(list.Count(), 6) << c.what;
        EXPECT_EQ(Live(list), c.live) << c.what;
        for (int32_t n : c.deletes) {
            EXPECT_FALSE(list.Exists(n)) << c.what << " " << n;
            EXPECT_EQ(list.Get(n), nullptr) << c.what << " " << n;
            EXPECT_EQ(list.Name(n), "") << c.what << " " << n;
        }
        // A resource made after a deletion goes the same way when it is deleted in turn.
        list.Remove(4);
        EXPECT_FALSE(list.Exists(4)) << c.what;
        EXPECT_EQ(list.Add("z", Make(6)), 6) << c.what;
        EXPECT_EQ(list.Get(6)->value, 6) << c.what;
    }
}

TEST(ResourceList, TheLastNumberCanBeTakenBackAndAnEmptyOneRefilled) {
    ResourceList<Thing> list = Loaded();
    list.Remove(1);
    // A resource that could not be made gives its number back, before and after a gap.
    EXPECT_EQ(list.Add("failed", Make(9)), 4);
    list.RemoveLast();
    EXPECT_EQ(list.Count(), 4);
    EXPECT_FALSE(list.Exists(4));
    EXPECT_EQ(list.Add("made", Make(4)), 4);

    // Replacing keeps a live resource's name; an emptied number comes back nameless; numbers not
    // handed out stay unknown.
    list.Set(0, Make(10));
    list.Set(1, Make(11));
    list.Set(7, Make(17));
    list.SetName(1, "renamed");
    list.SetName(2, "never");
    EXPECT_EQ(Live(list), "0:a:10 1:renamed:11 3:d:3 4:made:4 ");
    EXPECT_EQ(list.Count(), 5);

    // A null resource empties the number; taking one hands it over.
    list.Set(3, nullptr);
    const std::unique_ptr<Thing> taken = list.Take(4);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->value, 4);
    EXPECT_EQ(Live(list), "0:a:10 1:renamed:11 ");
    EXPECT_EQ(list.Count(), 5);
}

TEST(ResourceList, FindGivesTheLowestLiveNumberOfAName) {
    ResourceList<Thing> list = Loaded();
    list.Remove(0);
    list.Add("b", Make(4));
    list.Add("a", Make(5));
    EXPECT_EQ(list.Find("b"), 1);
    EXPECT_EQ(list.Find("a"), 5);
    EXPECT_EQ(list.Find(""), -1) << "an empty number has no name to find";
    list.Remove(1);
    EXPECT_EQ(list.Find("b"), 4);
}

} // namespace
} // namespace qx
