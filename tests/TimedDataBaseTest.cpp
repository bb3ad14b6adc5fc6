/*
 * Checks that the series stores its two arrays as given and is destroyed properly through each
 * kind of owner. The destruction tests share one global counter, which CountedSeries raises in its
 * destructor and each test resets first.
 */
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <memory>

#include "datastore/TimedDataBase.h"

namespace {

int g_destroyed = 0;

struct CountedSeries : TimedDataBase {
    ~CountedSeries() override { ++g_destroyed; }
};

TEST(TimedDataBaseTest, StartsEmpty) {
    const TimedDataBase series;
    EXPECT_EQ(series.GetSize(), 0u);
    EXPECT_TRUE(series.GetTimes().empty());
    EXPECT_TRUE(series.GetValues().empty());
}

TEST(TimedDataBaseTest, SetAllReplacesBothArrays) {
    TimedDataBase series;
    series.SetAll({1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 1.0f});
    // The second call is shorter than the first, so leftover or appended elements would show in
    // the size.
    series.SetAll({4.0f}, {0.75f});
    EXPECT_EQ(series.GetSize(), 1u);
    EXPECT_EQ(series.GetTimes(), std::vector<float>{4.0f});
    EXPECT_EQ(series.GetValues(), std::vector<float>{0.75f});
}

// Unequal arrays are kept whole so that the store can see the fault and refuse to save.
TEST(TimedDataBaseTest, UnequalArraysAreKeptAsGiven) {
    TimedDataBase series;
    series.SetAll({1.0f, 2.0f}, {0.5f});
    EXPECT_EQ(series.GetTimes().size(), 2u);
    EXPECT_EQ(series.GetValues().size(), 1u);
}

TEST(TimedDataBaseTest, DestroyedThroughTheInterfaceRoot) {
    g_destroyed = 0;
    // The pointer's static type is the root, so the derived destructor is counted only if the
    // root's destructor is virtual.
    std::unique_ptr<ITavloInterfaceObject> object = std::make_unique<CountedSeries>();
    object.reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST(TimedDataBaseTest, SharedPointerDestroysOnLastReference) {
    g_destroyed = 0;
    boost::shared_ptr<TimedDataBase> first(new CountedSeries);
    boost::shared_ptr<TimedDataBase> second = first;
    first.reset();
    EXPECT_EQ(g_destroyed, 0);
    second.reset();
    EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
