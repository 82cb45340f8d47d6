#include "driver/messages.hpp"

namespace tolmex {

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& byte : result) byte = upperAscii(byte);
    return result;
}

std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string result;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && value != values.end()) {
            result += *value++;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

std::string messageNaming(std::string_view format, std::string_view name) {
    return formatMessage(format, {upperCased(name)});
}

std::string bannerText() {
    return formatMessage("\nTolmex\nVersion %s - %s - %s\n\n", {"3.10", __DATE__, __TIME__});
}

}  // namespace tolmex
