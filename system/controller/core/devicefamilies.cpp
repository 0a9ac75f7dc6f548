#include "system/controller/core/devicefamilies.h"

#include <QList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

// Where the parameters hold the MediaTek download agent's argument.
constexpr char16_t DownloadAgentSlot[] = u"<download agent>";

// Everything the table is made of lives in here: the table may be asked for while other
// files' globals are being made, before this file's would be.
const QList<DeviceFamily> &rows()
{
    static const QList<DeviceFamily> table = [] {
        using F = FamilyFlow;
        const QString SpreadtrumArchive = u"SpreadstrumTool.zip"_s;
        const QString MediaTekArchive = u"MediaTekTools.zip"_s;
        const QString SpreadtrumTool = u"CmdDloader.exe"_s;
        const QString SpreadtrumDownloader = u"UpgradeDownload.exe"_s;
        const QString SpreadtrumParameters = u" -C -pac"_s;
        const QStringList SpreadtrumVendors{u"VID_1782"_s, u"VID_0BB4"_s};
        const QString PacMask = u"*.pac"_s;
        return QList<DeviceFamily>{
            {.number = SpreadtrumFamily,
             .chipset = u"spreadtrum"_s,
             .toolArchive = SpreadtrumArchive,
             .tool = SpreadtrumTool,
             .toolHelper = SpreadtrumDownloader,
             .toolParameters = SpreadtrumParameters,
             .toolEndedWithRun = true,
             .vendorIds = SpreadtrumVendors,
             .firmwareMask = PacMask,
             .flow = F::SerialPort},
            {.number = MediaTekDownloadFamily, .chipset = u"mtk"_s, .toolArchive = MediaTekArchive},
            {.number = RockchipFamily,
             .chipset = u"Rockchip"_s,
             .toolArchive = u"RockChipToolsNew.zip"_s,
             .tool = u"FactoryTool.exe"_s,
             .toolEndedWithRun = true,
             .vendorIds = {u"VID_2207"_s},
             .firmwareMask = u"*.img"_s,
             .flow = F::Rockchip},
            {.number = TvFamily, .chipset = u"Tvs"_s, .installsDrivers = false, .flow = F::TvStick},
            // The feature phones have no chipset text of their own.
            {.number = FeaturePhoneFamily,
             .toolArchive = SpreadtrumArchive,
             .tool = SpreadtrumTool,
             .toolHelper = SpreadtrumDownloader,
             .toolParameters = SpreadtrumParameters,
             .toolEndedWithRun = true,
             .vendorIds = SpreadtrumVendors,
             .firmwareMask = PacMask,
             .flow = F::FeaturePhone},
            // Its screen ends the tool itself at each of its ends, and follows the flashing
            // by the presence of any of the maker's devices.
            {.number = MediaTekFamily,
             .chipset = u"mtk"_s,
             .toolArchive = MediaTekArchive,
             .tool = u"flash_tool.exe"_s,
             .toolParameters =
                 u" -d "_s + QString::fromUtf16(DownloadAgentSlot) + u" -c firmware-upgrade -s"_s,
             .vendorIds = makerVendorIds(),
             // The scatter file that tells the tool what to write.
             .firmwareMask = u"MT*.txt"_s,
             .flow = F::MediaTek},
            {.number = NotebookFamily,
             .chipset = u"Notebook"_s,
             .installsDrivers = false,
             .flow = F::NotebookStick},
            {.number = PlainHttpFamily, .plainHttpDownload = true},
        };
    }();
    return table;
}

} // namespace

const DeviceFamily &deviceFamily(int number)
{
    static const DeviceFamily none;
    const QList<DeviceFamily> &table = rows();
    const auto row = std::find_if(table.cbegin(), table.cend(),
                                  [number](const DeviceFamily &family) { return family.number == number; });
    return row == table.cend() ? none : *row;
}

QString toolParametersOf(const DeviceFamily &family, const QString &downloadAgent)
{
    return QString(family.toolParameters).replace(QString::fromUtf16(DownloadAgentSlot), downloadAgent);
}

const QStringList &makerVendorIds()
{
    // Compared as the presence list stores them: letters in this case.
    static const QStringList ids{u"VID_0E8D"_s, u"VID_0BB4"_s, u"VID_1782"_s, u"VID_1f3a"_s, u"VID_2207"_s,
                                 u"VID_18d1"_s, u"VID_03f0"_s, u"VID_071b"_s, u"VID_10d6"_s, u"VID_05C6"_s};
    return ids;
}

const QStringList &toolsEndedWithRun()
{
    static const QStringList tools = [] {
        QStringList names;
        const auto add = [&names](const QString &name) {
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        };
        for (const DeviceFamily &family : rows()) {
            if (!family.toolEndedWithRun)
                continue;
            add(family.toolHelper);
            add(family.tool);
            // A maker's tool that no family here runs; ended all the same, as ever, and
            // where it always stood: after Spreadtrum's.
            if (family.number == SpreadtrumFamily)
                add(u"AndroidConsoleTool.exe"_s);
        }
        return names;
    }();
    return tools;
}

} // namespace rq::core
