// The floor: the least a converter of this kind must do. Turns every 0A into 0D 0A with memchr,
// through buffers of the given size, into a temporary file renamed over the target as tolmex
// does. Usage: tolmex_floor SOURCE TARGET BUFFER_BYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/process.hpp"
#include "platform/target_file.hpp"
#include "textio/byte_stream.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    tolmex::prepareProcess();
    const std::size_t size = std::strtoull(argv[3], nullptr, 10);
    std::FILE* source = std::fopen(argv[1], "rb");
    tolmex::TargetFile target;
    if (source == nullptr || target.open(argv[2]) != tolmex::TargetProblem::None) return 1;
    std::setvbuf(source, nullptr, _IONBF, 0);
    const std::unique_ptr<char[]> in(new char[size]);
    const std::unique_ptr<char[]> out(new char[2 * size]);
    tolmex::ByteSink& sink = target.sink();
    while (const std::size_t got = std::fread(in.get(), 1, size, source)) {
        char* put = out.get();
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
        if (!sink.write(out.get(), static_cast<std::size_t>(put - out.get()))) return 1;
    }
    std::fclose(source);
    return target.commit() == tolmex::TargetProblem::None ? 0 : 1;
}
