#include "platform/target_file.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dos_runtime/dos_calls.hpp"
#include "textio/ascii.hpp"

namespace tolmex {

namespace {
constexpr std::size_t kNameRoom = 128;

// What Ctrl-C removes: the new file while it is written. Between the renames nothing is
// removed, so that the next run can finish the replacement.
char pendingNew[kNameRoom];
volatile bool writing = false;

// The two names a run on `target` uses beside it: the new file and the old target on its way
// out; particular to the target's name (in any letter case, as DOS compares names), 8.3 both.
void sideNames(const std::string& target, char (&newName)[kNameRoom], char (&oldName)[kNameRoom]) {
    std::size_t directory = 0;
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '\\' || target[i] == '/' || target[i] == ':') directory = i + 1;
    }
    for (std::size_t i = directory; i < target.size(); ++i) hash = (hash ^ static_cast<unsigned char>(upperAscii(target[i]))) * 16777619u;
    static const char kHex[] = "0123456789ABCDEF";
    char name[13] = {'T', 0, 0, 0, 0, 0, 0, 0, '.', 'T', 'M', 'N', '\0'};
    for (int i = 0; i < 7; ++i) name[1 + i] = kHex[(hash >> (4 * (6 - i))) & 15];
    const std::size_t length = directory < kNameRoom - sizeof name ? directory : 0;
    std::memcpy(newName, target.data(), length);
    std::memcpy(newName + length, name, sizeof name);
    std::memcpy(oldName, newName, kNameRoom);
    oldName[length + 11] = 'O';
}

bool exists(const char* name) { return dos::attributes(name) >= 0; }
}  // namespace

// Ctrl-C or Ctrl-Break, from the start-up's INT 23h handler.
extern "C" [[noreturn]] void dosBreak() {
    if (writing) dos::remove(pendingNew);
    asm volatile("movw $0x4C01, %%ax\n\tint $0x21" ::: "eax");
    __builtin_unreachable();
}

bool namesOneFile(const std::string& path) { return path.find_first_of("*?") == std::string::npos; }

// The new file's name beside the target: one per target here, whatever `number`.
std::string temporaryFileName(const std::string& targetPath, long) {
    char newName[kNameRoom], oldName[kNameRoom];
    sideNames(targetPath, newName, oldName);
    return newName;
}

struct TargetFile::State {
    class HandleSink final : public ByteSink {
    public:
        bool write(const char* bytes, std::size_t count) override {
            while (count > 0) {
                const unsigned short step = count < 0x8000 ? static_cast<unsigned short>(count) : 0x8000;
                if (dos::write(handle, bytes, step) != step) return false;  // a short write is a full disk
                bytes += step;
                count -= step;
            }
            return true;
        }
        int handle = -1;
    };
    HandleSink sink;
    bool asItStands = false;
    bool existed = false;
    bool committed = false;
    std::string target;
    char newName[kNameRoom] = {};
    char oldName[kNameRoom] = {};
};

TargetFile::TargetFile() : state_(std::make_unique<State>()) {}

TargetFile::~TargetFile() {
    State& s = *state_;
    if (s.sink.handle >= 0) dos::close(s.sink.handle);
    if (!s.committed && !s.asItStands && s.newName[0] != '\0') dos::remove(s.newName);
    writing = false;
}

ByteSink& TargetFile::sink() { return state_->sink; }

// Before the source is opened (names such as /dev/fd/N mean nothing here): a replacement that
// a run left half done is finished. With the old target renamed away and the new file, whole,
// beside it, the new file takes the target's name; a new file without that rename is an
// unfinished one and goes; a lone old target is put back; an old one beside the target goes.
void TargetFile::prepare(const std::string& targetPath) {
    State& s = *state_;
    // A pattern would rename and remove whatever files it matches.
    if (targetPath.size() >= kNameRoom - 13 || !namesOneFile(targetPath)) return;
    sideNames(targetPath, s.newName, s.oldName);
    const char* const target = targetPath.c_str();
    if (exists(s.oldName)) {
        if (!exists(target)) {
            if (exists(s.newName)) {
                dos::rename(s.newName, target);
            } else {
                dos::rename(s.oldName, target);
            }
        }
        dos::remove(s.oldName);
    }
    if (exists(s.newName)) dos::remove(s.newName);
    s.newName[0] = '\0';
}

TargetProblem TargetFile::open(const std::string& targetPath, std::chrono::milliseconds) {
    State& s = *state_;
    s.target = targetPath;
    if (!namesOneFile(targetPath)) return TargetProblem::Wildcard;
    if (targetPath.size() >= kNameRoom - 13) return TargetProblem::MissingFolder;
    sideNames(targetPath, s.newName, s.oldName);
    const char* const target = targetPath.c_str();

    const long attributes = dos::attributes(target);
    if (attributes >= 0 && (attributes & dos::kDirectoryAttribute) != 0) return TargetProblem::Directory;
    if (attributes >= 0 && (attributes & dos::kReadOnlyAttribute) != 0) return TargetProblem::NotWritable;
    // NUL, CON and PRN have no attributes to speak of: they open as devices, written as they stand.
    const int device = dos::open(target, dos::kWrite);
    if (device >= 0) {
        if (dos::isDevice(device)) {
            s.asItStands = true;
            s.sink.handle = device;
            return TargetProblem::None;
        }
        dos::close(device);
    }
    s.existed = attributes >= 0;
    std::memcpy(pendingNew, s.newName, kNameRoom);
    writing = true;
    s.sink.handle = dos::createNew(s.newName);
    if (s.sink.handle < 0) {
        writing = false;
        s.newName[0] = '\0';
        return TargetProblem::NoNewFile;
    }
    return TargetProblem::None;
}

// The new file is closed whole, the old target renamed away, the new file renamed to the
// target's name, the old one deleted.
TargetProblem TargetFile::commit() {
    State& s = *state_;
    const int handle = s.sink.handle;
    s.sink.handle = -1;
    if (!dos::close(handle)) return TargetProblem::WriteFailed;
    if (s.asItStands) {
        s.committed = true;
        return TargetProblem::None;
    }
    writing = false;
    const char* const target = s.target.c_str();
    if (s.existed && !dos::rename(target, s.oldName)) {
        writing = true;
        return TargetProblem::WriteFailed;
    }
    if (!dos::rename(s.newName, target)) {
        if (s.existed) dos::rename(s.oldName, target);
        writing = true;
        return TargetProblem::WriteFailed;
    }
    s.committed = true;
    if (s.existed) dos::remove(s.oldName);
    return TargetProblem::None;
}

// The C runtime's stream calls give no reliable reason here.
int TargetFile::writeError() const { return 0; }

}  // namespace tolmex
