// A settings file as people and editors leave it: read, checked and saved back.
#include "settings/Parametrs.h"
#include "settings/SettingsStore.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kalvo::fuzz::WriteFile("KalvoRec.ini", data, size);
    kalvo::SettingsStore store(path);
    const std::string prefix = kalvo::SettingsPrefix("kalvorec");
    (void)kalvo::IgnoredSettingsText(store, "kalvorec");
    (void)kalvo::UnreadableSettingsText(store, prefix);
    const kalvo::Parametrs params = kalvo::LoadParametrs(store, prefix, kalvo::fuzz::Scratch());
    kalvo::SaveParametrs(store, prefix, params);
    return 0;
}
