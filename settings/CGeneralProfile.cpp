/*
 * Holds every user option in plain fields and moves them to and from the stored settings.
 * forEachSetting is the single list pairing each stored name with its field; Load and Save both
 * walk it, so a new setting needs a line there and a default in Defaults. The constructor applies
 * the defaults before anything is read, and those values are what Load falls back on for a setting
 * that is missing. The index settings are turned into encoder values through small tables.
 */
#include "settings/CGeneralProfile.h"

#include "platform/AppPaths.h"

#include <array>

namespace {
// Made by Instance on first use; after DestroyInstance the next Instance call makes a fresh one
// with the defaults.
std::unique_ptr<CGeneralProfile> instance;

// Indexed by abitrate and asample: the default index 1 gives 64 kbit/s and 32000 Hz.
constexpr std::array<int, 6> bitrates = {32, 64, 96, 128, 192, 256};
constexpr std::array<int, 4> sampleRates = {16000, 32000, 44100, 48000};

template <std::size_t N> int lookUp(const std::array<int, N>& table, int index)
{
    // The size_t conversion happens only after the negative check, so -1 and 6 both give 0 for the
    // bit-rate table instead of reading outside it.
    return index >= 0 && std::size_t(index) < N ? table[std::size_t(index)] : 0;
}
} // namespace

CGeneralProfile::CGeneralProfile() : CGeneralProfile(RegistryBackend::createDefault()) {}

CGeneralProfile::CGeneralProfile(std::unique_ptr<RegistryBackend> backend) : CProfileBase(std::move(backend))
{
    Defaults();
}

CGeneralProfile& CGeneralProfile::Instance()
{
    if (!instance)
        instance = std::make_unique<CGeneralProfile>();
    return *instance;
}

bool CGeneralProfile::InstanceExists()
{
    return instance != nullptr;
}

void CGeneralProfile::DestroyInstance()
{
    instance.reset();
}

// Each name must match its stored value's name; a field left out here is neither loaded nor saved.
template <typename Visitor> void CGeneralProfile::forEachSetting(Visitor&& visit)
{
    visit(QStringLiteral("autostart"), autostart);
    visit(QStringLiteral("notifycov"), notifycov);
    visit(QStringLiteral("notifyfinish"), notifyfinish);
    visit(QStringLiteral("notifyhistory"), notifyhistory);
    visit(QStringLiteral("position"), position);
    visit(QStringLiteral("hispos"), hispos);
    visit(QStringLiteral("starthide"), starthide);
    visit(QStringLiteral("topmost"), topmost);
    visit(QStringLiteral("sticksky"), sticksky);
    visit(QStringLiteral("rectype"), rectype);
    visit(QStringLiteral("recside"), recside);
    visit(QStringLiteral("sfolder"), sfolder);
    visit(QStringLiteral("amode"), amode);
    visit(QStringLiteral("abitrate"), abitrate);
    visit(QStringLiteral("asample"), asample);
    visit(QStringLiteral("chatreply"), chatreply);
    visit(QStringLiteral("onlinereply"), onlinereply);
    visit(QStringLiteral("notonlinereply"), notonlinereply);
    visit(QStringLiteral("replytxt"), replytxt);
    visit(QStringLiteral("contactrules"), contactrules);
    visit(QStringLiteral("recnotice"), recnotice);
    visit(QStringLiteral("noticetxt"), noticetxt);
    visit(QStringLiteral("soundcalls"), soundcalls);
    visit(QStringLiteral("callapps"), callapps);
}

void CGeneralProfile::Save()
{
    // Nothing is written unless the modified flag is set; the options dialog sets it just before
    // it calls Save.
    if (!isModified())
        return;
    Batch batch(*this);
    // The generic lambda picks the save overload by field type: bool goes to writeFlag, int to
    // writeNumber, QString to writeText.
    forEachSetting([this](const QString& name, const auto& value) { save(name, value); });
}

void CGeneralProfile::Load()
{
    Batch batch(*this);
    forEachSetting([this](const QString& name, auto& value) { load(name, value); });
}

void CGeneralProfile::Defaults()
{
    autostart = false;
    notifycov = true;
    notifyfinish = true;
    notifyhistory = true;
    position.clear();
    hispos.clear();
    starthide = false;
    topmost = false;
    sticksky = false;
    rectype = true;
    recside = 0;
    sfolder = AppPaths::DefaultRecordingFolder();
    // 1 is stereo through channelModeFromIndex.
    amode = 1;
    abitrate = 1;
    asample = 1;
    chatreply = true;
    onlinereply = false;
    notonlinereply = true;
    replytxt = QStringLiteral("/me is not available for chat.");
    contactrules.clear();
    recnotice = false;
    noticetxt = QStringLiteral("This call is being recorded.");
    soundcalls = true;
    callapps = defaultCallApps();
}

// Browsers are left out: every tab that plays and listens would count as a call.
QString CGeneralProfile::defaultCallApps()
{
    return QStringLiteral("Skype\nskypeforlinux\nteams\nteams-for-linux\nzoom\nZOOM VoiceEngine\nDiscord\n"
                          "signal-desktop\nslack\nElement\ntelegram-desktop");
}

int CGeneralProfile::bitrateFromIndex(int abitrate)
{
    return lookUp(bitrates, abitrate);
}

int CGeneralProfile::sampleRateFromIndex(int asample)
{
    return lookUp(sampleRates, asample);
}

int CGeneralProfile::channelModeFromIndex(int amode)
{
    // Any other index, such as 3 or -1, gives 0, mono.
    return amode == 1 || amode == 2 ? amode : 0;
}

QString CGeneralProfile::settingsKey() const
{
    return basePath() + QStringLiteral("config");
}

void CGeneralProfile::load(const QString& name, bool& value)
{
    // The current value is passed as the fallback, so a missing setting keeps what Defaults or an
    // earlier Load left.
    value = readFlag(settingsKey(), name, value);
}

void CGeneralProfile::load(const QString& name, int& value)
{
    value = readNumber(settingsKey(), name, value);
}

void CGeneralProfile::load(const QString& name, QString& value)
{
    value = readText(settingsKey(), name, value);
}

void CGeneralProfile::save(const QString& name, bool value)
{
    writeFlag(settingsKey(), name, value);
}

void CGeneralProfile::save(const QString& name, int value)
{
    writeNumber(settingsKey(), name, value);
}

void CGeneralProfile::save(const QString& name, const QString& value)
{
    writeText(settingsKey(), name, value);
}
