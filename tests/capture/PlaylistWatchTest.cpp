// An HLS playlist's segment addresses, made absolute as a player makes them:
// the recorder matches them against what FFmpeg opens.
#include "capture/PlaylistWatch.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

// Name ends up as part of the test's own name, so it must be unique in the suite and hold nothing
// but letters, digits and underscores, as GoogleTest demands.
struct PlaylistCase {
    const char* Name;
    const char* Playlist; // the address the playlist was read from
    const char* Text;
    // In the order of their lines in Text; whole vectors are compared, so a missing, extra or
    // reordered address fails.
    std::vector<std::string> Segments;
};

class PlaylistSegments : public ::testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistSegments, AreTheAddressesAPlayerOpens)
{
    EXPECT_EQ(PlaylistWatch::Segments(GetParam().Playlist, GetParam().Text), GetParam().Segments);
}

// A relative line replaces what follows the last slash of the playlist's path, so live7.ts loses
// the playlist's token=1, while live8.ts keeps its own ?x=2. From /a/b/c/list.m3u8 one ".." drops
// c and gives /a/b/two.ts; surplus ones stop at the root. A line starting with one slash keeps
// scheme, host and port, one with two slashes just the scheme.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlaylistSegments,
    ::testing::Values(
        PlaylistCase{"BesideThePlaylist",
                     "http://h:8/radio/live.m3u8?token=1",
                     "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nlive7.ts\n#EXTINF:1.0,\nlive8.ts?x=2\n",
                     {"http://h:8/radio/live7.ts", "http://h:8/radio/live8.ts?x=2"}},
        PlaylistCase{"WindowsLineEndsAndIndents",
                     "https://cdn.example.org/a/b.m3u8",
                     "#EXTM3U\r\n#EXTINF:2,\r\n  seg1.aac \r\n\r\n",
                     {"https://cdn.example.org/a/seg1.aac"}},
        PlaylistCase{"DotSegments",
                     "http://h/a/b/c/list.m3u8",
                     "#EXTM3U\n./one.ts\n../two.ts\n../../three.ts\n",
                     {"http://h/a/b/c/one.ts", "http://h/a/b/two.ts", "http://h/a/three.ts"}},
        PlaylistCase{
            "NeverAboveTheServersRoot", "http://h/a/list.m3u8", "#EXTM3U\n../../../../x.ts\n", {"http://h/x.ts"}},
        PlaylistCase{"FromTheRootOrAnotherHost",
                     "http://h:1/a/list.m3u8",
                     "#EXTM3U\n/b/s.ts\n//other/s.ts\nhttps://third/s.ts\n",
                     {"http://h:1/b/s.ts", "http://other/s.ts", "https://third/s.ts"}},
        PlaylistCase{"TagsAndCommentsAreNotSegments",
                     "http://h/l.m3u8",
                     "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n# a comment\n#EXTINF:1,\ns.m4s\n",
                     {"http://h/s.m4s"}}),
    [](const auto& named) { return std::string(named.param.Name); });

} // namespace
} // namespace kalvo
