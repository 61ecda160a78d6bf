// A small AVI reader for the tests: walks the chunk tree, checks that every
// chunk lies inside its parent and the top-level chunks fill the file, and
// resolves frames through idx1 and through the OpenDML indexes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace avi_test {

// The four bytes are copied in memory order, just as U32 copies them from the file, so a code from
// here and a code read there compare with a plain ==. The string must supply at least four bytes.
inline uint32_t Code(const char* s) {
  uint32_t v;
  std::memcpy(&v, s, 4);
  return v;
}
inline std::string Name(uint32_t code) { return std::string(reinterpret_cast<const char*>(&code), 4); }

// A node holds positions only, never the bytes themselves. size is the stored value, so it leaves
// out the 8-byte header and the pad byte that follows an odd length.
struct Chunk {
  uint32_t id = 0;
  uint32_t type = 0;  // for RIFF and LIST
  uint64_t pos = 0;   // of the code
  uint32_t size = 0;
  std::vector<Chunk> children;
  // For a RIFF or LIST this is the position of the type code; the first child starts four bytes
  // later.
  uint64_t Data() const { return pos + 8; }
  // Of several siblings that match, the first is taken. The pointer leads into the tree and is
  // good only as long as the tree is.
  const Chunk* Find(const char* path) const;  // "LIST:hdrl/avih"
};

struct FrameRef {
  uint64_t dataPos;
  uint32_t size;
};

class AviFile {
 public:
  explicit AviFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Empty string when the tree is sound.
  std::string Parse() {
    // Parse fills riffs, so it has to run before Find and the two frame lookups; until then Find
    // gives null.
    uint64_t at = 0;
    while (at < bytes_.size()) {
      Chunk c;
      const std::string error = ParseChunk(at, bytes_.size(), &c);
      if (!error.empty()) return error;
      if (c.id != Code("RIFF")) return "top-level chunk " + Name(c.id);
      riffs.push_back(c);
      // Chunks start on even offsets: one at 0 with size 5 ends at 13, and the next begins at 14.
      at = c.pos + 8 + c.size + (c.size & 1);
    }
    // An odd last chunk without its pad byte leaves at one past the end of the file, which ends
    // the loop but fails here.
    return at == bytes_.size() ? "" : "chunks overrun the file";
  }

  // The copy allows for offsets that are not a multiple of four. The offset is not checked, so
  // four bytes must be left in the file from there on.
  uint32_t U32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes_.data() + at, 4);
    return v;
  }
  // The upper half is widened before the shift; as a 32-bit value it could not be moved up by 32.
  uint64_t U64(uint64_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
  const uint8_t* At(uint64_t at) const { return bytes_.data() + at; }
  size_t Length() const { return bytes_.size(); }

  // Only the first RIFF is searched; later ones are reached through riffs.
  const Chunk* Find(const char* path) const { return riffs.empty() ? nullptr : riffs[0].Find(path); }

  // Frames in idx1 order; offsets count from the first RIFF's "movi" code.
  std::vector<FrameRef> LegacyFrames(std::string* error) const {
    // error is written on failure only, so the caller starts with an empty string and tests it
    // afterwards. The frames found before the failure are still returned.
    std::vector<FrameRef> frames;
    const Chunk* movi = Find("LIST:movi");
    const Chunk* idx1 = Find("idx1");
    if (!movi || !idx1) return *error = "no movi or idx1", frames;
    for (uint64_t e = idx1->Data(); e < idx1->Data() + idx1->size; e += 16) {
      // The offset counts from the "movi" code, not from the first chunk, so the first frame of a
      // list has offset 4. With the code at 228 that gives 232.
      const uint64_t chunk = movi->Data() + U32(e + 8);
      // The entry and the chunk it leads to must agree on both code and size, so an offset that is
      // wrong by a few bytes is caught here.
      if (U32(e) != Code("00db") || U32(chunk) != Code("00db") || U32(chunk + 4) != U32(e + 12))
        return *error = "idx1 entry does not point at its chunk", frames;
      frames.push_back({chunk + 8, U32(e + 12)});
    }
    return frames;
  }

  // Frames through indx and its ix00 standard indexes.
  std::vector<FrameRef> OpenDmlFrames(std::string* error) const {
    std::vector<FrameRef> frames;
    const Chunk* indx = Find("LIST:hdrl/LIST:strl/indx");
    if (!indx) return *error = "no indx", frames;
    const uint64_t d = indx->Data();
    // A super index has entries of four 32-bit words and index type 0, meaning that they point at
    // further indexes and not at frames.
    if (U16(d) != 4 || bytes_[d + 3] != 0) return *error = "indx is not a super index", frames;
    const uint32_t entries = U32(d + 4);
    for (uint32_t i = 0; i < entries; ++i) {
      // After a 24-byte header come 16-byte entries: a 64-bit position, the size of the index
      // chunk and the number of frames it covers.
      const uint64_t e = d + 24 + 16 * i;
      // This position counts from the start of the file, so an entry can lead into a later RIFF.
      const uint64_t ix = U64(e);
      // The super entry's size includes the 8-byte chunk header while the chunk's own size does
      // not, hence the + 8.
      if (U32(ix) != Code("ix00") || U32(ix + 4) + 8 != U32(e + 8)) return *error = "super entry misses its ix00", frames;
      const uint64_t x = ix + 8;
      const uint32_t count = U32(x + 4);
      // A standard index has entries of two words and type 1, and its count must repeat the one in
      // the super entry.
      if (U16(x) != 2 || bytes_[x + 3] != 1 || count != U32(e + 12)) return *error = "bad ix00 header", frames;
      const uint64_t base = U64(x + 12);
      for (uint32_t k = 0; k < count; ++k) {
        // Unlike an idx1 offset, this one leads to the frame's data and not to its chunk header,
        // so the header is looked up 8 bytes before it.
        const uint64_t data = base + U32(x + 24 + 8 * k);
        const uint32_t size = U32(x + 28 + 8 * k);
        // The test for data < 8 comes first because data - 8 is unsigned and would wrap around.
        if (data < 8 || U32(data - 8) != Code("00db") || U32(data - 4) != size)
          return *error = "ix00 entry does not point at its chunk", frames;
        frames.push_back({data, size});
      }
    }
    return frames;
  }

  std::vector<Chunk> riffs;

 private:
  // Recursive: a list hands its own end down as the limit, so a child is measured against its
  // direct parent and not just against the file.
  std::string ParseChunk(uint64_t at, uint64_t limit, Chunk* c) const {
    if (at + 8 > limit) return "chunk header past its parent";
    c->pos = at;
    c->id = U32(at);
    c->size = U32(at + 4);
    // The sum is 64 bits wide, so a size near 4 GB cannot wrap around and slip under the limit.
    const uint64_t end = at + 8 + c->size;
    if (end > limit) return "chunk " + Name(c->id) + " past its parent";
    if (c->id != Code("RIFF") && c->id != Code("LIST")) return "";
    if (c->size < 4) return "list without type";
    c->type = U32(at + 8);
    // Children start 12 bytes in, after code, size and type. A list of size 4 has none and is
    // valid.
    for (uint64_t p = at + 12; p < end;) {
      Chunk child;
      const std::string error = ParseChunk(p, end, &child);
      if (!error.empty()) return error;
      c->children.push_back(child);
      p = child.pos + 8 + child.size + (child.size & 1);
    }
    return "";
  }

  std::vector<uint8_t> bytes_;
};

// Goes down one path part at a time without backtracking: once a child matches, its later siblings
// are not tried. An empty path gives the node itself.
inline const Chunk* Chunk::Find(const char* path) const {
  std::string rest(path);
  const Chunk* node = this;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string part = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    const bool list = part.rfind("LIST:", 0) == 0;
    // Code reads four characters, so a path part needs a full code, after "LIST:" where that is
    // present.
    const uint32_t want = Code(list ? part.c_str() + 5 : part.c_str());
    const Chunk* next = nullptr;
    for (const Chunk& child : node->children)
      if (list ? child.id == Code("LIST") && child.type == want : child.id == want) {
        next = &child;
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

// ffprobe's decoded frame count, picture size and the bytes of all packets
// of the stream; frames -1 when it could not tell.
struct ProbeResult {
  int frames = -1;
  int width = 0;
  int height = 0;
  uint64_t streamBytes = 0;
};

inline ProbeResult Probe(const std::string& path) {
  ProbeResult result;
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames,width,height -of csv=p=0 '" + path + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  int w = 0, h = 0, n = -1;
  // ffprobe prints the fields in its own order, width and height before the frame count, whatever
  // order the command asks for. Unless all three are read, the defaults stay and frames is -1.
  if (std::fscanf(pipe, "%d,%d,%d", &w, &h, &n) == 3) result = ProbeResult{n, w, h, 0};
  ::pclose(pipe);
  const std::string packets = "ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" + path +
                              "' 2>/dev/null";
  pipe = ::popen(packets.c_str(), "r");
  if (!pipe) return result;
  // The second run prints one packet size per line. Their sum leaves out the chunk headers, so it
  // can be compared with frame bytes alone.
  unsigned long long size = 0;
  while (std::fscanf(pipe, "%llu", &size) == 1) result.streamBytes += size;
  ::pclose(pipe);
  return result;
}

// The stream as ffmpeg plays it, decoded to top-down B, G, R frames; empty
// when ffmpeg is missing or fails.
inline std::vector<uint8_t> DecodeBgr(const std::string& path) {
  std::vector<uint8_t> bytes;
  const std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  // The exit status is known only once the pipe is closed; output that came before a failure is
  // dropped.
  return ::pclose(pipe) == 0 ? bytes : std::vector<uint8_t>{};
}

inline bool HaveProbe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

}  // namespace avi_test
