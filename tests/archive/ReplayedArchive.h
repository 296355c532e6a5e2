#pragma once
// An archive the real program recorded, for the archive's tests: 20 s from
// 12.12.2026 10:59:50 (3 s of a 1 kHz tone, 6 s of silence, 11 s at 500 Hz),
// replayed into FOLDER/out with its log in FOLDER/logs: two files, split at 11:00.

#include "tests/TestSupport.h"

#include <QProcess>

#include <fstream>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kalvo::test {

inline void ReplayAcrossTheHour(const std::filesystem::path& folder)
{
    auto pcm = Tone(3 * 44100, 1000, 8000);
    pcm.resize(pcm.size() + 6 * 44100 * 2, 0);
    const auto after = Tone(11 * 44100, 500, 8000);
    pcm.insert(pcm.end(), after.begin(), after.end());
    const std::string wav = (folder / "in.wav").string();
    WriteWav(wav, pcm);
    std::ofstream((folder / "k.ini").string()).close(); // the defaults
    QProcess p;
    p.start(KALVO_PROGRAM, {"--replay", QString::fromStdString(wav), "--start", "12.12.2026 10:59:50", "--config",
                            QString::fromStdString((folder / "k.ini").string()), "--log-dir",
                            QString::fromStdString((folder / "logs").string()), "--set",
                            QString::fromStdString("PathWav=" + (folder / "out").string())});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace kalvo::test
