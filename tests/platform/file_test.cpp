/*
 * Checks the file helpers against real files in a temporary directory: reads limited to a prefix,
 * replacement of a whole file, and creation of nested directories.
 */
#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

TEST(File, PrefixAtomicWriteAndDirectories) {
    test::TempDir dir;
    dir.Write("n.dat", "1234567890123");
    EXPECT_EQ(ReadFilePrefix(dir.File("n.dat"), 10).value(), "1234567890");
    EXPECT_FALSE(ReadFilePrefix(dir.File("missing"), 10).has_value());

    ASSERT_TRUE(WriteFileAtomic(dir.File("s.ini"), "one"));
    ASSERT_TRUE(WriteFileAtomic(dir.File("s.ini"), "two"));
    EXPECT_EQ(dir.Read("s.ini"), "two");
    EXPECT_FALSE(FileExists(dir.File("s.ini.tmp")));

    EXPECT_TRUE(MakeDirectories(dir.File("stats/2002/03")));
    EXPECT_TRUE(IsDirectory(dir.File("stats/2002/03")));
    dir.Write("plain", "x");
    // A plain file stands where a parent directory is needed, so creation fails.
    EXPECT_FALSE(MakeDirectories(dir.File("plain/sub")));
}

}  // namespace
}  // namespace mox
