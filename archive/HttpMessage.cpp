/*
 * Looks up a request's fields, builds answers around ByteSource bodies, and cuts a ranged answer
 * down to the bytes asked for. ApplyRanges works on an answer that a route has already filled: it
 * adds the validators, then keeps the body, empties it, or wraps it in a Slice or Multipart. Those
 * wrappers hold no content of their own beyond part headers; they translate offsets and read
 * through to the original source. They share ownership of that source, so it lives as long as the
 * body that reads from it.
 */
#include "archive/HttpMessage.h"

#include "archive/HttpRanges.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <strings.h>

namespace kalvo {
namespace {

// The first match wins. A missing name and a name with an empty value both give an empty string,
// so callers cannot tell them apart.
std::string Find(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name, bool anyCase)
{
    for (const auto& [key, value] : pairs)
        if (anyCase ? ::strcasecmp(key.c_str(), name.c_str()) == 0 : key == name)
            return value;
    return {};
}

class Text final : public ByteSource {
public:
    explicit Text(std::string text) : text_(std::move(text)) {}
    std::uint64_t Size() const override { return text_.size(); }
    long long Read(std::uint64_t offset, char* into, std::size_t n) const override
    {
        // This must come before the subtraction below, which is unsigned and would wrap for an
        // offset past the end.
        if (offset >= text_.size())
            return 0;
        n = std::min<std::size_t>(n, text_.size() - offset);
        std::memcpy(into, text_.data() + offset, n);
        return static_cast<long long>(n);
    }
    // The pointer is into this object, so it holds only while the source is alive.
    const std::string* InMemory() const override { return &text_; }

private:
    std::string text_;
};

// The parts of a multipart/byteranges body, each with its own header,
// read through from the representation as they are sent.
class Multipart final : public ByteSource {
public:
    // Builds every part's head up front, so that the exact size is known before the first byte is
    // sent. The body uses whole_, since the parameter whole is empty once moved from.
    Multipart(std::shared_ptr<ByteSource> whole, const std::vector<ByteRange>& ranges, const std::string& type,
              const std::string& boundary)
        : whole_(std::move(whole))
    {
        for (const ByteRange& r : ranges) {
            pieces_.push_back({"\r\n--" + boundary + "\r\nContent-Type: " + type +
                                   "\r\nContent-Range: " + ContentRange(r, whole_->Size()) + "\r\n\r\n",
                               r});
        }
        tail_ = "\r\n--" + boundary + "--\r\n";
        for (const Piece& p : pieces_)
            size_ += p.Head.size() + p.Range.Length();
        size_ += tail_.size();
    }
    std::uint64_t Size() const override { return size_; }
    // Walks the body's layout (head, range, head, range, tail) until it finds the stretch that
    // holds offset. With a first head of 100 bytes and the range 500-599, offset 150 is past the
    // head, so at is 100 and the read starts at 500 + (150 - 100) = 550 in the representation.
    long long Read(std::uint64_t offset, char* into, std::size_t n) const override
    {
        std::uint64_t at = 0;
        for (const Piece& p : pieces_) {
            if (offset < at + p.Head.size())
                return Copy(p.Head, offset - at, into, n);
            at += p.Head.size();
            if (offset < at + p.Range.Length()) {
                // The minimum is taken in 64 bits before narrowing, and stops the read at the
                // range's end so that no byte beyond it gets into the part.
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, at + p.Range.Length() - offset));
                return whole_->Read(p.Range.First + (offset - at), into, want);
            }
            at += p.Range.Length();
        }
        return offset < at + tail_.size() ? Copy(tail_, offset - at, into, n) : 0;
    }

private:
    // Needs from to be within text; both calls in Read have checked that.
    static long long Copy(const std::string& text, std::uint64_t from, char* into, std::size_t n)
    {
        n = std::min<std::size_t>(n, text.size() - from);
        std::memcpy(into, text.data() + from, n);
        return static_cast<long long>(n);
    }
    struct Piece {
        std::string Head;
        ByteRange Range;
    };
    std::shared_ptr<ByteSource> whole_;
    std::vector<Piece> pieces_;
    std::string tail_;
    std::uint64_t size_ = 0;
};

// One part of the representation, as a body of its own.
class Slice final : public ByteSource {
public:
    Slice(std::shared_ptr<ByteSource> whole, ByteRange range) : whole_(std::move(whole)), range_(range) {}
    std::uint64_t Size() const override { return range_.Length(); }
    long long Read(std::uint64_t offset, char* into, std::size_t n) const override
    {
        if (offset >= range_.Length())
            return 0;
        // Offset 0 of the slice is First of the whole. For the range 500-599, a read of 64 bytes
        // at offset 80 is cut to 20 bytes from 580.
        return whole_->Read(range_.First + offset, into,
                            static_cast<std::size_t>(std::min<std::uint64_t>(n, range_.Length() - offset)));
    }

private:
    std::shared_ptr<ByteSource> whole_;
    ByteRange range_;
};

} // namespace

std::string HttpRequest::Header(const std::string& name) const
{
    return Find(Headers, name, true);
}

std::string HttpRequest::Param(const std::string& name) const
{
    return Find(Query, name, false);
}

std::shared_ptr<ByteSource> TextSource(std::string text)
{
    return std::make_shared<Text>(std::move(text));
}

void HttpAnswer::Set(const std::string& name, const std::string& value)
{
    // Replaces a header already there, whatever its letter case, so setting one twice does not
    // send it twice. ApplyRanges relies on this when it changes Content-Type for a multipart body.
    for (auto& [key, v] : Headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) {
            v = value;
            return;
        }
    Headers.emplace_back(name, value);
}

std::string HttpAnswer::Get(const std::string& name) const
{
    return Find(Headers, name, true);
}

// Ranged stays false, so ApplyRanges leaves such an answer as it is unless the caller sets it.
HttpAnswer TextAnswer(int status, std::string text, const std::string& type)
{
    HttpAnswer answer;
    answer.Status = status;
    answer.Body = TextSource(std::move(text));
    answer.Set("Content-Type", type);
    return answer;
}

void ApplyRanges(const HttpRequest& request, HttpAnswer& answer)
{
    if (!answer.Ranged || answer.Status != 200 || !answer.Body)
        return;
    // Set before any of the returns below, so the 304, 416 and 206 answers carry the validators
    // too.
    answer.Set("Accept-Ranges", "bytes");
    if (!answer.ETag.empty())
        answer.Set("ETag", answer.ETag);
    if (!answer.LastModified.empty())
        answer.Set("Last-Modified", answer.LastModified);
    // A cache that holds this very representation needs nothing more.
    if (const std::string none = request.Header("If-None-Match");
        !none.empty() && !answer.ETag.empty() && (none == answer.ETag || none == "*")) {
        answer.Status = 304;
        answer.Body = TextSource({});
        return;
    }
    // When If-Range does not hold, the client's copy is of another version, and the whole body
    // goes out with 200 so that it does not join parts of two versions.
    const std::string field = request.Header("Range");
    if (field.empty() || request.Method != "GET" ||
        !IfRangeHolds(request.Header("If-Range"), answer.ETag, answer.LastModified))
        return;
    // Taken while Body is still the whole representation; both 416 and Content-Range have to give
    // that full size, not a part's.
    const std::uint64_t size = answer.Body->Size();
    const RangeRequest ranges = ParseRange(field, size);
    switch (ranges.Answer) {
    case RangeRequest::Kind::Whole: return;
    case RangeRequest::Kind::Unsatisfiable:
        answer.Status = 416;
        answer.Body = TextSource({});
        answer.Set("Content-Range", "bytes */" + std::to_string(size));
        return;
    case RangeRequest::Kind::Partial: break;
    }
    answer.Status = 206;
    // Counted after merging: a request for several close ranges may come down to one, which is
    // then sent plainly, without multipart framing.
    if (ranges.Ranges.size() == 1) {
        answer.Set("Content-Range", ContentRange(ranges.Ranges.front(), size));
        answer.Body = std::make_shared<Slice>(answer.Body, ranges.Ranges.front());
        return;
    }
    // Readers look for the boundary in the parts: a random one cannot be planted.
    std::random_device random;
    // The text takes 9 characters, 24 hex digits and the terminator, 34 in all.
    char boundary[40];
    std::snprintf(boundary, sizeof boundary, "kalvorec-%08x%08x%08x", random(), random(), random());
    // Read before Content-Type is replaced below, because each part repeats the representation's
    // own type.
    const std::string type = answer.Get("Content-Type");
    answer.Body = std::make_shared<Multipart>(answer.Body, ranges.Ranges, type, boundary);
    answer.Set("Content-Type", std::string("multipart/byteranges; boundary=") + boundary);
}

} // namespace kalvo
