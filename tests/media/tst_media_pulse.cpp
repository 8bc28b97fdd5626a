// The sound server's output against a real, private server with a null sink, judged on what its
// monitor recorded: PulseAudio through libpulse, or (ZOLM_TEST_SERVER=pipewire) PipeWire, its session
// manager and its PulseAudio service, through the native PipeWire output; recorded, listed and set
// up with the PulseAudio tools either way. Each frame says which it is (left: 1 + i mod 16384, right:
// 1 + i / 16384): the recording tells what was played, in which order, and where the sound stopped.
#include "media/Decoder.h"
#include "media/Device.h"
#include "media/Volume.h"
#include "tests/media/PlayHelpers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <numeric>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr int kRate = 44100;
constexpr long kFramesPer100Ms = kRate / 10;
// A stream starting into a running sink is mixed into what the sink had already rendered,
// which its monitor has passed on as it was: a recording can miss a sound's first few ms.
constexpr long kEdge = kRate / 50;
const QStringList kRaw{"--raw", "--format=s16le", "--rate=44100", "--channels=2"};

std::vector<std::int16_t> Indexed(int frames, int right = 1)
{
    std::vector<std::int16_t> s(2 * std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        s[2 * std::size_t(i)] = std::int16_t(1 + i % 16384);
        s[2 * std::size_t(i) + 1] = std::int16_t(right + i / 16384);
    }
    return s;
}

// PipeWire without real-time scheduling, on a loaded machine, misses a graph cycle now and then,
// whichever client it hits: the recorder loses it, or a stream is heard a cycle late. A slip of up
// to this many frames lost, or eight times as many silent (nothing lost), does not break a run there.
constexpr long kGraphSlip = 256;
// The graph's cycle while the player plays alone: the largest quantum a server allows by default.
constexpr long kLargestQuantum = 2048;

// The runs of consecutive frames a recording holds, as [first, last]: silence between two frames
// (a pause, a dropout) breaks a run even where they go on in order. Within a run up to `slip`
// frames may be missing, and 8 x slip silent.
std::vector<std::pair<long, long>> Runs(const QByteArray &raw, long slip)
{
    std::vector<std::pair<long, long>> runs;
    long silent = 0;
    const auto *s = reinterpret_cast<const std::int16_t *>(raw.constData());
    for (qsizetype i = 0; i + 1 < raw.size() / 2; i += 2) {
        if (s[i] == 0 && s[i + 1] == 0) {
            silent += !runs.empty();
            continue;
        }
        const long f = long(s[i + 1] - 1) * 16384 + (s[i] - 1), next = runs.empty() ? -1 : runs.back().second + 1;
        if (!runs.empty() && f >= next && f - next <= slip && silent <= 8 * slip)
            runs.back().second = f;
        else
            runs.push_back({f, f});
        silent = 0;
    }
    return runs;
}
QString Say(const std::vector<std::pair<long, long>> &runs)
{
    QString text;
    for (const auto &r : runs)
        text += QStringLiteral(" %1-%2").arg(r.first).arg(r.second);
    return text;
}
// The run starts within [from, from + late] and ends at `last`.
bool Spans(const std::pair<long, long> &run, long from, long late, long last)
{
    return run.first >= from && run.first <= from + late && run.second == last;
}
} // namespace

class MediaPulseTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QProcess server_, silence_;
    std::unique_ptr<QProcess> recorder_ = std::make_unique<QProcess>();
    // PipeWire's: its session manager, its PulseAudio service, the session bus they use.
    QProcess session_, pulseService_, bus_;
    QString playerSocket_, testSocket_, busAddress_;
    const bool pipewire_ = qgetenv("ZOLM_TEST_SERVER") == "pipewire";
    bool restore_ = false; // the server keeps the streams' volumes, as a desktop's does
    bool playerOpen_ = false;

    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env.insert("PULSE_RUNTIME_PATH", dir_.filePath("run/pulse"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("home/.config"));
        env.insert("PULSE_SERVER", "unix:" + (pipewire_ ? dir_.filePath("run/pulse/native") : testSocket_));
        // PipeWire listens on the test's name; the player's is linked to it once all is ready.
        env.insert("PIPEWIRE_CORE", "test-0");
        env.insert("PIPEWIRE_REMOTE", "test-0");
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        return env;
    }
    bool Pactl(const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start("pactl", args);
        const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out)
            *out = p.readAllStandardOutput();
        return ok;
    }
    QByteArray PactlOut(const QStringList &args)
    {
        QByteArray out;
        return Pactl(args, &out) ? out : QByteArray();
    }
    bool LoadSink()
    {
        return Pactl({"load-module", "module-null-sink", "sink_name=out", "format=s16le", "rate=44100", "channels=2"});
    }
    // The servers end with the test, should it end by an abort.
    void Launch(QProcess &p, const QString &program, const QStringList &args = {})
    {
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
    }
    // PipeWire with a null sink at the file's rate, so that nothing is resampled, as default.
    bool StartPipeWire()
    {
        if (busAddress_.isEmpty()) {
            Launch(bus_, "dbus-daemon", {"--session", "--nofork", "--print-address=1"});
            if (!bus_.waitForStarted() || !QTest::qWaitFor([this] { return bus_.canReadLine(); }, 10000))
                return false;
            busAddress_ = QString::fromUtf8(bus_.readLine().trimmed());
        }
        Launch(server_, "pipewire");
        if (!QTest::qWaitFor([this] { return QFileInfo(dir_.filePath("run/test-0")).exists(); }, 10000))
            return false;
        Launch(session_, "wireplumber");
        Launch(pulseService_, "pipewire-pulse");
        return QTest::qWaitFor([this] { return Pactl({"info"}); }, 10000) && LoadSink() &&
               QTest::qWaitFor([this] { return Pactl({"set-default-sink", "out"}); }, 10000);
    }
    // The server comes up answering the test's own socket only; the player's is added once
    // the recorder is in place, so that the recording misses nothing the player sends.
    bool StartServer(bool openToPlayer = true)
    {
        playerOpen_ = false;
        if (pipewire_) {
            if (!StartPipeWire())
                return false;
        } else {
            Launch(server_, "pulseaudio",
                   {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
                    "--log-level=error", "--disable-shm=yes", "-L",
                    "module-null-sink sink_name=out format=s16le rate=44100 channels=2", "-L",
                    "module-native-protocol-unix auth-anonymous=1 socket=" + testSocket_, "-L",
                    restore_ ? "module-stream-restore" : "module-always-sink"});
            if (!server_.waitForStarted() || !QTest::qWaitFor([this] { return Pactl({"info"}); }, 10000))
                return false;
        }
        return StartListening() && (!openToPlayer || OpenToPlayer());
    }
    bool StartListening()
    {
        // Silence keeps the sink running: an idle null sink's monitor loses the first moments of
        // whatever wakes it. PipeWire's graph runs at the shortest cycle any stream asks for: there
        // the test's streams ask for long ones, for the largest quantum, as when the player plays
        // alone (at 10 ms, 128-frame cycles, which a loaded machine misses: gaps in the sound).
        return StartStream(silence_, "pacat", {pipewire_ ? "--latency-msec=200" : "--latency-msec=10", "/dev/zero"}, "sink-inputs") &&
               StartRecording();
    }
    // Returns once the server lists the stream. wireplumber, just started, may drop a stream
    // it is still linking ("item deactivated before format set"): pacat then ends, and is
    // started again.
    bool StartStream(QProcess &p, const QString &program, const QStringList &args, const QString &kind)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Launch(p, program, kRaw + args);
            QByteArray list;
            const auto listed = [&] { return Pactl({"list", "short", kind}, &list) && !list.isEmpty(); };
            if (QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning || listed(); }, 10000) &&
                p.state() != QProcess::NotRunning)
                return true;
            p.waitForFinished(1000);
        }
        return false;
    }
    bool OpenToPlayer()
    {
        if (pipewire_) {
            QFile::remove(playerSocket_);
            return playerOpen_ = QFile::link(dir_.filePath("run/test-0"), playerSocket_);
        }
        return playerOpen_ = Pactl({"load-module", "module-native-protocol-unix", "auth-anonymous=1",
                                    "socket=" + playerSocket_});
    }
    QString SinkModule()
    {
        for (const QByteArray &line : PactlOut({"list", "short", "modules"}).split('\n'))
            if (line.contains("module-null-sink") && line.contains("sink_name=out"))
                return QString::fromLatin1(line.split('\t').value(0));
        return QString();
    }
    // Returns once the recorder is taking the monitor's sound.
    bool StartRecording()
    {
        return StartStream(*recorder_, "parec", {"-d", "out.monitor", pipewire_ ? "--latency-msec=100" : "--latency-msec=20"}, "source-outputs");
    }
    // What was recorded since the last call, once the recorder has caught up.
    QByteArray Recorded()
    {
        QTest::qWait(500);
        return recorder_->readAllStandardOutput();
    }
    static void Kill(QProcess &p)
    {
        p.kill();
        p.waitForFinished(20000);
    }
    void KillServer()
    {
        QFile::remove(playerSocket_);
        QFile::remove(dir_.filePath("run/test-0")); // so that its coming back can be seen
        for (QProcess *p : {&server_, &session_, &pulseService_})
            Kill(*p);
        silence_.waitForFinished(20000);
        recorder_->waitForFinished(20000);
    }
    QJsonObject PlayerStream()
    {
        for (const QJsonValue in : QJsonDocument::fromJson(PactlOut({"-f", "json", "list", "sink-inputs"})).array())
            if (in["properties"]["application.name"] == QStringLiteral("ZOLM Player"))
                return in.toObject();
        return QJsonObject();
    }
    // Plays the samples from a file, the recording taken up to then set aside.
    void PlayFile(TMediaPlayer &mp, const std::vector<std::int16_t> &samples, const char *name = "t.wav", int rate = kRate)
    {
        const QByteArray path = Write(dir_, name, WavBytes(rate, 2, samples));
        Recorded();
        QVERIFY2(TryOpen(mp, path).isEmpty(), qPrintable(mp.ErrorText()));
        mp.Play();
    }

    long Slip() const { return pipewire_ ? kGraphSlip : 0; }
    static long Frames(std::uint32_t ms) { return long(ms) * kRate / 1000; }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath("home/.config/pipewire/pipewire.conf.d") &&
                QDir(dir_.path()).mkpath("run/pulse"));
        QVERIFY(QFile::setPermissions(dir_.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner));
        Write(dir_, "home/.config/pipewire/pipewire.conf.d/rate.conf", "context.properties = { default.clock.rate = 44100 }\n");
        playerSocket_ = dir_.filePath("player.sock");
        testSocket_ = dir_.filePath("test.sock");
        // The player's process talks to this server alone, never to the desktop's, and on
        // PipeWire through the native output only (no PulseAudio server answers it).
        qunsetenv("SDL_AUDIODRIVER");
        qputenv("PULSE_SERVER", ("unix:" + (pipewire_ ? dir_.filePath("none.sock") : playerSocket_)).toUtf8());
        qputenv("PIPEWIRE_REMOTE", (pipewire_ ? playerSocket_ : dir_.filePath("none.sock")).toUtf8());
        qputenv("HOME", dir_.filePath("home").toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir_.filePath("run").toUtf8());
        QVERIFY(StartServer());
    }
    void cleanupTestCase()
    {
        recorder_->terminate();
        KillServer();
        Kill(bus_);
    }
    void init()
    {
        // A failed test may have left the server down, or its sink gone or suspended.
        if (server_.state() != QProcess::Running)
            QVERIFY(StartServer());
        if (SinkModule().isEmpty())
            QVERIFY(LoadSink() && StartListening());
        QVERIFY(Pactl({"suspend-sink", "out", "0"}));
        if (!playerOpen_)
            QVERIFY(OpenToPlayer());
    }
    void cleanup() { media::WaveOutSetVolume(0xFFFFFFFFu); }

    // Every frame once, in order, at exactly the gain asked for, and the position ends at
    // the length.
    void playsEveryFrameOnceAtTheGain_data()
    {
        QTest::addColumn<std::uint32_t>("word");
        QTest::newRow("unity") << 0xFFFFFFFFu;
        QTest::newRow("left quarter, right three quarters") << 0xC0004000u;
    }
    void playsEveryFrameOnceAtTheGain()
    {
        QFETCH(std::uint32_t, word);
        const int frames = 2 * kRate + 1234;
        // At unity every frame comes through untouched, so the frames tell their order;
        // under a gain, a tone gives sox levels to compare.
        const bool indexed = word == 0xFFFFFFFFu;
        const std::vector<std::int16_t> samples = indexed ? Indexed(frames) : Tone(kRate, 2, frames, 440, 16000);
        media::WaveOutSetVolume(word);
        CountingPlayer mp;
        PlayFile(mp, samples);
        QTRY_COMPARE_WITH_TIMEOUT(mp.notices, 1, 20000);
        QCOMPARE(mp.NotifyResult(), TMPNotifyValues::nvSuccessful);
        VERIFY_AT_END(mp);
        const QByteArray rec = Recorded();
        if (indexed) { // each frame heard is its own value: nothing changed, lost or repeated
            const auto runs = Runs(rec, Slip());
            QVERIFY2(runs.size() == 1 && Spans(runs[0], 0, kEdge, frames - 1), qPrintable("heard" + Say(runs)));
            return;
        }
        const QString raw = QFile::decodeName(Write(dir_, "rec.raw", rec));
        for (int channel : {1, 2}) {
            const double gain = double(channel == 1 ? word & 0xFFFF : word >> 16) / 65535.0;
            const auto want = fx::SoxStat({dir_.filePath("t.wav")}, channel);
            const auto got = fx::SoxStat({"-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", raw}, channel);
            QVERIFY(want.value("Maximum amplitude") > 0);
            QVERIFY2(std::abs(got.value("Maximum amplitude") - gain * want.value("Maximum amplitude")) <= 1.5 / 32768,
                     qPrintable(QString::number(got.value("Maximum amplitude"))));
            // Over the frames heard, so the silence around them does not count.
            const auto *x = reinterpret_cast<const std::int16_t *>(rec.constData());
            qsizetype sounding = 0;
            for (qsizetype i = 0; i + 1 < rec.size() / 2; i += 2)
                sounding += x[i] != 0 || x[i + 1] != 0;
            const double rms = got.value("RMS amplitude") * std::sqrt(double(rec.size() / 4) / double(sounding));
            const double expected = gain * want.value("RMS amplitude");
            QVERIFY2(std::abs(rms - expected) <= 2.0 / 32768 + 1e-3 * rms,
                     qPrintable(QStringLiteral("%1, expected %2").arg(rms).arg(expected)));
        }
    }

    // A folder of short and long tracks, of three encodings, mono and a 48 kHz one, played through
    // the end-of-track advance as the one-second tick does it (position against length; then stop,
    // open the next, play, the tick started afresh). Each 44.1 kHz track says in every frame which
    // track and frame it is (mono: L = R = 20000 + frame; stereo: Indexed, its right from 100 x track);
    // the 48 kHz one, which the server resamples, is a level of 30000 on both sides.
    void folderPlaysWholeThroughTheAdvance()
    {
        struct Track { double seconds; int rate, channels; QStringList encoding; /* sox's, from 16-bit PCM */ };
        const QStringList f32{"-e", "floating-point", "-b", "32"}, i24{"-b", "24"};
        const std::vector<Track> tracks{{0.1, kRate, 1, {}}, {0.5, kRate, 2, i24}, {1, kRate, 2, f32},  {2, kRate, 2, {}},
                                        {0.5, 48000, 2, {}}, {2.5, kRate, 2, i24}, {10, kRate, 2, {}}, {0.1, kRate, 2, f32}};
        std::vector<QByteArray> paths;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const Track &t = tracks[k];
            const int n = int(t.seconds * t.rate);
            std::vector<std::int16_t> s = Indexed(n, 100 * int(k));
            if (t.rate != kRate) {
                std::fill(s.begin(), s.end(), std::int16_t(30000));
            } else if (t.channels == 1) {
                s.resize(std::size_t(n));
                std::iota(s.begin(), s.end(), std::int16_t(20000));
            }
            const QByteArray pcm = Write(dir_, "f" + QByteArray::number(int(k)) + "-16.wav", WavBytes(t.rate, t.channels, s));
            paths.push_back(t.encoding.isEmpty() ? pcm : Sox(dir_, {QFile::decodeName(pcm)}, QStringLiteral("f%1.wav").arg(k), t.encoding));
        }
        Recorded();
        TMediaPlayer mp;
        std::size_t current = 0;
        std::uint32_t last = 0;
        QStringList faults;
        QTimer tick, poll;
        const auto play = [&] {
            OpenFile(mp, paths[current]).Play();
            last = 0;
            tick.start(1000);
        };
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const std::uint32_t p = mp.Position();
            if (p < last)
                faults << QStringLiteral("track %1 went back from %2 to %3 ms").arg(current).arg(last).arg(p);
            last = p;
        });
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (mp.Position() < mp.Length())
                return;
            tick.stop();
            mp.Stop();
            if (mp.Position() != mp.Length())
                faults << QStringLiteral("track %1 ended at %2 of %3 ms").arg(current).arg(mp.Position()).arg(mp.Length());
            if (++current < tracks.size())
                play();
        });
        play();
        poll.start(7);
        QTRY_VERIFY_WITH_TIMEOUT(current == tracks.size(), 60000);
        poll.stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        // Each frame recorded: which track and frame, else the 48 kHz level, else anything else.
        const QByteArray rec = Recorded();
        const auto *v = reinterpret_cast<const std::int16_t *>(rec.constData());
        struct Heard { long at, frame; };
        std::vector<std::vector<Heard>> heard(tracks.size());
        std::vector<long> others, level;
        for (long i = 0; i < long(rec.size() / 4); ++i) {
            const int l = v[2 * i], r = v[2 * i + 1];
            if (l == 0 && r == 0)
                continue;
            if (l == r && l >= 20000 && l < 20000 + 4410)
                heard[0].push_back({i, l - 20000});
            else if (std::abs(l - r) <= 2 && std::abs(l - 30000) <= 100) // the resampler's gain is not quite 1
                level.push_back(i);
            // A number past a track's end is none of its frames: the resampler's ringing at
            // the 48 kHz track's edges once read as L = R = 185, "track 1, frame 1392824".
            else if (const long frame = long(r % 100) * 16384 + l - 1;
                     l >= 1 && l <= 16384 && r >= 100 && r / 100 < int(tracks.size()) &&
                     tracks[std::size_t(r / 100)].rate == kRate && frame < long(tracks[std::size_t(r / 100)].seconds * kRate))
                heard[std::size_t(r / 100)].push_back({i, frame});
            else
                others.push_back(i);
        }
        // The resampler's first and last few frames of the 48 kHz track are neither.
        const std::size_t k48 = 4;
        QVERIFY(!level.empty());
        for (long o : others)
            QVERIFY2(o >= level.front() - 64 && o <= level.back() + 64, qPrintable(QStringLiteral("a stray frame at %1").arg(o)));
        heard[k48] = {{level.front(), 0}, {level.back(), long(level.size()) - 1}};
        const long expected48 = long(tracks[k48].seconds * kRate);
        QVERIFY2(std::abs(long(level.size()) - expected48) <= kEdge &&
                     level.back() - level.front() + 1 - long(level.size()) <= 8 * Slip(),
                 qPrintable(QStringLiteral("the 48 kHz track: %1 frames over %2, of %3")
                                .arg(level.size()).arg(level.back() - level.front() + 1).arg(expected48)));
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const long n = long(tracks[k].seconds * tracks[k].rate);
            QVERIFY2(!heard[k].empty(), qPrintable(QStringLiteral("track %1 not heard").arg(k)));
            if (k != k48) {
                for (std::size_t j = 1; j < heard[k].size(); ++j)
                    QVERIFY2(heard[k][j].frame == heard[k][j - 1].frame + 1 && heard[k][j].at == heard[k][j - 1].at + 1,
                             qPrintable(QStringLiteral("track %1: frame %2 after %3").arg(k).arg(heard[k][j].frame).arg(heard[k][j - 1].frame)));
                QVERIFY2(heard[k].front().frame <= kEdge && heard[k].back().frame == n - 1,
                         qPrintable(QStringLiteral("track %1: frames %2 to %3 of %4").arg(k).arg(heard[k].front().frame).arg(heard[k].back().frame).arg(n)));
            }
            if (k > 0) { // the next track at the first tick after the end: within a tick and a start
                const long gap = heard[k].front().at - heard[k - 1].back().at;
                QVERIFY2(gap > 0 && gap <= Frames(1150),
                         qPrintable(QStringLiteral("%1 ms between tracks %2 and %3").arg(gap * 1000 / kRate).arg(k - 1).arg(k)));
            }
        }
    }

    // Where the sound stops (or changes, for a new gain) after a command, against the
    // position the output reported as played when the command was given.
    void commandsAreHeardWithinATenthOfASecond_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *c : {"pause", "seek", "stop", "volume"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void commandsAreHeardWithinATenthOfASecond()
    {
        QFETCH(QString, command);
        const int frames = 4 * kRate;
        TMediaPlayer mp;
        PlayFile(mp, Indexed(frames));
        QTRY_VERIFY_WITH_TIMEOUT(mp.Position() >= 1000, 20000);
        const long at = Frames(mp.Position());
        long resumedAt = -1;
        if (command == "pause") {
            mp.Pause();
            resumedAt = Frames(mp.Position());
            QTest::qWait(300);
            mp.Resume();
        } else if (command == "seek") {
            mp.setStartPos(3000);
            mp.Play();
            resumedAt = Frames(3000);
        } else if (command == "stop") {
            mp.Close();
        } else {
            media::WaveOutSetVolume(0x80008000u); // from then on the frames no longer read as their index
        }
        if (mp.IsOpen())
            QTRY_COMPARE_WITH_TIMEOUT(mp.Mode(), TMPModes::mpStopped, 20000);
        const auto runs = Runs(Recorded(), Slip());
        if (command != "volume")
            QCOMPARE(runs.size(), std::size_t(resumedAt < 0 ? 1 : 2));
        const long stopped = runs[0].second;
        QVERIFY2(stopped <= at + kFramesPer100Ms && stopped >= at - kFramesPer100Ms / 2,
                 qPrintable(QStringLiteral("the sound changed at %1, the command came at %2").arg(stopped).arg(at)));
        if (resumedAt >= 0)
            QVERIFY2(Spans(runs[1], resumedAt, kEdge, frames - 1), qPrintable("heard" + Say(runs)));
    }

    // What the server shows of the player's stream: its names and role, its rate, and the
    // volume the user gave it in the sound settings, which a new track, a new rate (a new
    // stream) and a restarted server all leave as it was: the player never sets it.
    void streamShowsItsNamesAndKeepsTheUsersVolume()
    {
        restore_ = true;
        KillServer();
        QVERIFY(StartServer());
        const auto shows = [&](const QString &name, int rate, const QString &volume) {
            const QJsonObject in = PlayerStream();
            const QJsonObject p = in["properties"].toObject();
            return p["media.name"].toString() == name && p["media.role"].toString() == "music" &&
                   p["application.icon_name"].toString() == "zolm-player" &&
                   in["sample_specification"].toString().contains(QStringLiteral(" %1Hz").arg(rate)) &&
                   (volume.isEmpty() || in["volume"]["front-left"]["value_percent"].toString() == volume);
        };
        const auto say = [&] { return QJsonDocument(PlayerStream()).toJson(QJsonDocument::Compact); };
        TMediaPlayer mp;
        // Plays a tone and waits for the server to show it so (any volume where none is given).
        const auto play = [&](const char *name, int rate, const QString &volume, int timeout = 10000) {
            PlayFile(mp, Tone(rate, 2, 3 * rate, 440, 3000), name, rate);
            QTRY_VERIFY2_WITH_TIMEOUT(shows(name, rate, volume), say().constData(), timeout);
        };
        play("a.wav", kRate, {});
        QVERIFY(Pactl({"set-sink-input-volume", QString::number(PlayerStream()["index"].toInt()), "40%"}));
        QTRY_VERIFY2_WITH_TIMEOUT(shows("a.wav", kRate, "40%"), say().constData(), 10000);
        play("b.wav", kRate, "40%"); // the same stream, another name
        mp.Stop();
        play("c.wav", 22050, "40%"); // the idle stream is of another rate: a new one
        mp.Close();
        // PipeWire's session manager keeps the volumes in a file (named by its version) that it
        // writes a second after the last change: a server killed before that keeps none. 40 %
        // is stored cubed, 0.064.
        const auto kept = [this] {
            QByteArray all;
            for (const char *name : {"restore-stream", "stream-properties"}) {
                QFile f(dir_.filePath(QStringLiteral("home/.local/state/wireplumber/") + QLatin1String(name)));
                if (f.open(QIODevice::ReadOnly))
                    all += f.readAll();
            }
            return all.contains("media.role:Music") && all.contains("0.06");
        };
        if (pipewire_)
            QTRY_VERIFY_WITH_TIMEOUT(kept(), 10000);
        KillServer();
        QVERIFY(StartServer());
        play("a.wav", kRate, "40%", 20000);
        mp.Close();
        restore_ = false;
        KillServer();
        QDir(dir_.filePath("home/.local/state/wireplumber")).removeRecursively(); // the volume forgotten
        QVERIFY(StartServer());
    }

    // The stream names no device: when the default sink changes, the server moves it there.
    void followsTheDefaultSink()
    {
        TMediaPlayer mp;
        PlayFile(mp, Indexed(3 * kRate));
        QByteArray module;
        QVERIFY(Pactl({"load-module", "module-null-sink", "sink_name=other"}, &module));
        QVERIFY(Pactl({"set-default-sink", "other"}));
        const auto sinkOfPlayer = [this] {
            const QJsonValue index = PlayerStream()["sink"];
            for (const QJsonValue sink : QJsonDocument::fromJson(PactlOut({"-f", "json", "list", "sinks"})).array())
                if (sink["index"] == index)
                    return sink["name"].toString();
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(sinkOfPlayer(), QStringLiteral("other"), 10000);
        QCOMPARE(mp.Mode(), TMPModes::mpPlaying);
        if (pipewire_) { // the native output's stream (not SDL's, nor one through the PulseAudio service)
            const QJsonValue p = PlayerStream()["properties"];
            QVERIFY2(p["node.rate"] == QStringLiteral("1/44100") && p["client.api"] != QStringLiteral("pipewire-pulse"),
                     QJsonDocument(p.toObject()).toJson(QJsonDocument::Compact).constData());
        }
        QVERIFY(Pactl({"set-default-sink", "out"}));
        QTRY_COMPARE_WITH_TIMEOUT(sinkOfPlayer(), QStringLiteral("out"), 10000);
        mp.Close();
        QVERIFY(Pactl({"unload-module", QString::fromLatin1(module.trimmed())}));
    }

    // The server goes away while the player stands still. Stopped or paused mid-track, a play
    // or a resume comes while the one at its socket takes its time to answer (a socket nobody
    // reads, as a server that is starting has): the command is taken at once (waiting for the
    // server, it would fail after 2 s), and the sound comes from where it stood once a real
    // server answers. At the end of a track, the next one opens all the same (the file is not
    // at fault) and waits for the server as a playing track would: back in time, it is heard
    // from its start; gone for good, it stands paused at 0 and says so once.
    void serverGoneWhileStill_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"play after stop", "resume after pause", "next track, back after 1 s", "next track, for good"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void serverGoneWhileStill()
    {
        QFETCH(QString, how);
        const bool next = how.startsWith("next"), forGood = how.endsWith("for good"), resume = how.startsWith("resume");
        const int frames = (next ? 2 : 3) * kRate;
        CountingPlayer mp;
        PlayFile(mp, Indexed(next ? kRate / 2 : frames));
        QTRY_VERIFY_WITH_TIMEOUT(next ? mp.Mode() == TMPModes::mpStopped : mp.Position() >= 500, 20000);
        if (!next)
            resume ? mp.Pause() : mp.Stop();
        const long held = next ? 0 : Frames(mp.Position());
        KillServer();
        QTest::qWait(300); // the player sees its connection go
        if (next) {
            PlayFile(mp, Indexed(frames), "b.wav");
            QCOMPARE(mp.Mode(), TMPModes::mpPlaying);
            if (forGood) {
                QTRY_COMPARE_WITH_TIMEOUT(mp.Mode(), TMPModes::mpPaused, 20000);
                QCOMPARE(mp.gone, 1);
                QCOMPARE(mp.Position(), 0u);
            } else {
                QTest::qWait(1000);
            }
        } else {
            const QByteArray path = QFile::encodeName(playerSocket_);
            ::unlink(path.constData());
            const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()) + 1);
            QVERIFY(::bind(silent, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(silent, 8) == 0);
            qputenv("SDL_AUDIODRIVER", "alsa"); // SDL's own server client would wait for it forever
            resume ? mp.Resume() : mp.Play();
            const int error = mp.LastError();
            const TMPModes mode = mp.Mode();
            ::close(silent);
            ::unlink(path.constData());
            QCOMPARE(error, media::kOk);
            QCOMPARE(mode, TMPModes::mpPlaying);
        }
        QVERIFY(StartServer());
        if (forGood)
            mp.Resume();
        TRY_AT_END(mp, 30000);
        if (next)
            QCOMPARE(mp.gone, forGood ? 1 : 0);
        const auto runs = Runs(Recorded(), next ? Slip() : 0);
        QVERIFY2(!runs.empty() && (!next || runs.size() == 1) && Spans({runs.front().first, runs.back().second}, held, kEdge, frames - 1),
                 qPrintable(QStringLiteral("heard%1, held at %2").arg(Say(runs)).arg(held)));
        qunsetenv("SDL_AUDIODRIVER");
    }

    // The server goes away mid-track, or the only sink does (unplugged), or the sink is
    // suspended: nothing can be heard. Back 2 s later, the sound goes on from where it
    // stopped; gone for good, the device stands paused there, says so once, and plays on
    // when resumed once it can be heard again. PipeWire wakes a suspended sink at once for
    // the streams linked to it, but a link of each stays paused, carrying nothing: there the
    // output finds its stream unheard and a new one goes on from where the sound stopped.
    void outputGoneMidTrack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("backInTime");
        for (const char *how : {"server killed", "sink unloaded", "sink suspended"}) {
            if (pipewire_ && std::strcmp(how, "sink suspended") == 0) {
                QTest::addRow("%s, woken at once", how) << QString::fromLatin1(how) << true;
                continue;
            }
            QTest::addRow("%s, back after 2 s", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, for good", how) << QString::fromLatin1(how) << false;
        }
    }
    void outputGoneMidTrack()
    {
        QFETCH(QString, how);
        QFETCH(bool, backInTime);
        if (pipewire_ && how == "sink suspended") {
            // What a suspended sink's links do was seen on PipeWire 0.3 only; 1.4 heard the
            // recorder go on, a case this row does not yet describe.
            QProcess v;
            v.start("pipewire", {"--version"});
            v.waitForFinished(20000);
            if (!v.readAllStandardOutput().contains("libpipewire 0.3."))
                QSKIP("a suspended sink on this PipeWire release is not yet pinned");
        }
        const int frames = 5 * kRate;
        CountingPlayer mp;
        PlayFile(mp, Indexed(frames));
        QTRY_VERIFY_WITH_TIMEOUT(mp.Position() >= 1500, 20000);
        QByteArray rec;
        QElapsedTimer down;
        if (how == "server killed") {
            KillServer();
            down.start();
            rec = recorder_->readAllStandardOutput();
        } else if (how == "sink unloaded") {
            QVERIFY(Pactl({"unload-module", SinkModule()}));
            rec = Recorded();
            for (QProcess *p : {recorder_.get(), &silence_})
                Kill(*p);
        } else {
            QVERIFY(Pactl({"suspend-sink", "out", "1"}));
            if (pipewire_) { // the recorder's link is left paused too: a new one hears what follows
                const auto deaf = std::exchange(recorder_, std::make_unique<QProcess>());
                QVERIFY(StartRecording());
                QTest::qWait(500);
                rec = deaf->readAllStandardOutput();
                Kill(*deaf);
            } else {
                rec = Recorded();
            }
        }
        const bool woken = pipewire_ && how == "sink suspended";
        const auto restore = [&] {
            if (how == "server killed")
                return backInTime ? OpenToPlayer() : StartServer();
            if (how == "sink unloaded")
                return LoadSink() && StartListening();
            return Pactl({"suspend-sink", "out", "0"});
        };
        // A loaded PipeWire graph may drop a cycle on the way there; nothing may come twice or back.
        const auto before = Runs(rec, Slip());
        const bool inOrder = std::adjacent_find(before.begin(), before.end(), [](const auto &a, const auto &b) {
                                 return b.first <= a.second;
                             }) == before.end();
        QVERIFY2(before.size() == 1 || (pipewire_ && before.size() > 1 && inOrder), qPrintable("heard" + Say(before)));
        const long stopped = before.back().second;
        if (backInTime) {
            // The player's server answers again 2 s after it went, however long a server
            // and the recorder take to start on a loaded machine.
            if (how == "server killed")
                QVERIFY(StartServer(false));
            if (!woken) {
                QTest::qWait(how == "server killed" ? int(std::max<qint64>(0, 2000 - down.elapsed())) : 2000);
                QCOMPARE(mp.Mode(), TMPModes::mpPlaying); // still looking for its output
            }
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(mp.Mode(), TMPModes::mpPaused, 20000);
            QCOMPARE(mp.gone, 1);
        }
        // The position holds where the sound stopped: what the server last said was played, carried
        // on by libpulse's clock until the player heard of the loss. On a loaded machine the server
        // may have rendered less than that, and the recorder, killed with it, lost what it had not
        // read: up to 250 ms were seen. A position run on while the player looked for its server
        // would be the whole grace (4 s) ahead.
        const long held = woken ? stopped : Frames(mp.Position()); // woken, it plays on by now
        QVERIFY2(held <= stopped + 4 * kFramesPer100Ms && held >= stopped - 2 * kFramesPer100Ms,
                 qPrintable(QStringLiteral("held at %1, the sound stopped at %2").arg(held).arg(stopped)));
        QVERIFY(restore());
        if (!backInTime) {
            QCOMPARE(mp.Mode(), TMPModes::mpPaused);
            mp.Resume();
            QCOMPARE(mp.LastError(), media::kOk);
            QCOMPARE(mp.Mode(), TMPModes::mpPlaying);
        }
        TRY_AT_END(mp, 30000);
        QCOMPARE(mp.gone, backInTime ? 0 : 1);
        auto after = Runs(Recorded(), Slip());
        // A sink waking from suspension drops a few frames of its first period.
        while (how == "sink suspended" && after.size() > 1 && after[1].first - after[0].second <= kEdge) {
            after[0].second = after[1].second;
            after.erase(after.begin() + 1);
        }
        // A sink comes back before anything records it: the player may be heard on it first.
        // Woken, the cycle in flight as the link paused is lost with it.
        const long late = how == "sink unloaded" && backInTime ? 3 * kFramesPer100Ms : woken ? kLargestQuantum + kEdge : kEdge;
        // A suspended sink drops what it held: the server's last report may run a few frames
        // past what its monitor gave out.
        const long early = how == "sink suspended" ? kEdge : 0;
        QVERIFY2(after.size() == 1 && Spans(after[0], held - early, early + late, frames - 1),
                 qPrintable(QStringLiteral("heard%1, held at %2").arg(Say(after)).arg(held)));
    }
};

QTEST_GUILESS_MAIN(MediaPulseTest)
#include "tst_media_pulse.moc"
