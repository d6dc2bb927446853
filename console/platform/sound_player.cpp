#include "sound_player.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <map>

namespace {

// How long a WAVE file plays: its data size over its byte rate, read from the header;
// 0 when the header is not one we know.
int durationMs(const QByteArray &wave)
{
    auto u32 = [&](int at) {
        return static_cast<quint32>(static_cast<quint8>(wave[at])) |
               static_cast<quint32>(static_cast<quint8>(wave[at + 1])) << 8 |
               static_cast<quint32>(static_cast<quint8>(wave[at + 2])) << 16 |
               static_cast<quint32>(static_cast<quint8>(wave[at + 3])) << 24;
    };
    if (wave.size() < 44 || !wave.startsWith("RIFF") || wave.mid(36, 4) != "data")
        return 0;
    const quint32 byteRate = u32(28);
    return byteRate ? static_cast<int>(u32(40) * 1000ull / byteRate) : 0;
}

QString resourcePath(const std::string &name)
{
    return QStringLiteral(":/sounds/") + QString::fromLatin1(name.c_str()) + QStringLiteral(".wav");
}

class ResourceSoundPlayer final : public SoundPlayer {
public:
    void stop() override
    {
        // An effect destroyed while its sound still loads leaves Qt's loader behind with
        // what it holds: let each load end first, for a bounded time.
        for (auto &entry : m_effects) {
            QSoundEffect *effect = entry.second.get();
            effect->stop();
            if (effect->status() != QSoundEffect::Loading)
                continue;
            QEventLoop loop;
            QObject::connect(effect, &QSoundEffect::statusChanged, &loop, &QEventLoop::quit);
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            if (effect->status() == QSoundEffect::Loading)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }

    void play(const std::string &name, bool wait) override
    {
        const QString path = resourcePath(name);
        if (!QFile::exists(path) || !QCoreApplication::instance())
            return;
        // One effect per sound, kept alive: an effect destroyed while it plays stops it.
        auto &effect = m_effects[name];
        if (!effect) {
            effect = std::make_unique<QSoundEffect>();
            effect->setSource(QUrl(QStringLiteral("qrc") + path));
        }
        effect->play();
        if (!wait)
            return;
        // The audio output is driven from the event loop; user input stays queued. The
        // wait is bounded by the sound's length, whether or not a device plays it.
        QFile file(path);
        const int ms = file.open(QIODevice::ReadOnly) ? durationMs(file.readAll()) : 0;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

private:
    std::map<std::string, std::unique_ptr<QSoundEffect>> m_effects;
};

}  // namespace

std::unique_ptr<SoundPlayer> CreateResourceSoundPlayer()
{
    return std::make_unique<ResourceSoundPlayer>();
}

std::string TimeoutWaveBytes()
{
    QFile file(resourcePath("TIMEOUT"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
