// The floor: the least a converter of this kind must do. Turns every 0A into 0D 0A with memchr,
// reading in blocks of one size and writing in blocks of at least another (as tolmex does), into
// a temporary file renamed over the target as tolmex does.
// Usage: tolmex_floor SOURCE TARGET READ_BYTES [WRITE_BYTES]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/process.hpp"
#include "platform/target_file.hpp"
#include "textio/byte_stream.hpp"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    tolmex::prepareProcess();
    const std::size_t size = std::strtoull(argv[3], nullptr, 10);
    const std::size_t writeSize = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : size;
    std::FILE* source = std::fopen(argv[1], "rb");
    tolmex::TargetFile target;
    if (source == nullptr || target.open(argv[2]) != tolmex::TargetProblem::None) return 1;
    std::setvbuf(source, nullptr, _IONBF, 0);
    const std::unique_ptr<char[]> in(new char[size]);
    // A read's bytes become at most twice as many: they always fit behind a block not yet full.
    const std::unique_ptr<char[]> out(new char[writeSize + 2 * size]);
    tolmex::ByteSink& sink = target.sink();
    char* put = out.get();
    while (const std::size_t got = std::fread(in.get(), 1, size, source)) {
        const char* at = in.get();
        const char* const end = at + got;
        while (const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
            std::memcpy(put, at, static_cast<std::size_t>(lf - at));
            put += lf - at;
            *put++ = '\r';
            *put++ = '\n';
            at = lf + 1;
        }
        std::memcpy(put, at, static_cast<std::size_t>(end - at));
        put += end - at;
        // Written once at least a block is there, all of it: no bytes are moved.
        const std::size_t pending = static_cast<std::size_t>(put - out.get());
        if (pending < writeSize) continue;
        if (!sink.write(out.get(), pending)) return 1;
        put = out.get();
    }
    if (put > out.get() && !sink.write(out.get(), static_cast<std::size_t>(put - out.get()))) return 1;
    std::fclose(source);
    return target.commit() == tolmex::TargetProblem::None ? 0 : 1;
}
