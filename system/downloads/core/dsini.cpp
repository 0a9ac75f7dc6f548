/*
 * Reads and writes the resume state through an IniFile. Reading falls back to the caller's URL and
 * local file for missing keys, and rebuilds one item per numbered section. Writing sets every key
 * and then saves the file once. Items are stored in sections ResourceStateItem0,
 * ResourceStateItem1 and so on, in list order, so reading back what was written gives the same
 * list.
 */
#include "system/downloads/core/dsini.h"

#include "platform/inifile.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

const QString Download = u"Download"_s;
const QString ResourceState = u"ResourceState"_s;

// Index 2 gives "ResourceStateItem2"; reading and writing both use this, so they agree on names.
QString itemSection(qsizetype index)
{
    return u"ResourceStateItem"_s + QString::number(index);
}

} // namespace

DownloadState readDownloadState(const QString &file, const QString &url, const QString &localFile)
{
    const ini::IniFile ini(file);
    DownloadState state;
    state.URL = ini.readString(Download, u"URL"_s, url);
    state.LocalFile = ini.readString(Download, u"LocalFile"_s, localFile);
    state.ResourceSize = ini.readInteger(ResourceState, u"ResourceSize"_s, 0);
    // A piece that has no section of its own would read as nothing but zeros: a count
    // beyond the sections in the file only costs memory.
    const qint64 count =
        std::min<qint64>(ini.readInteger(ResourceState, u"Count"_s, 0), ini.sections().size());
    // A negative Count makes the clamp negative, so the loop adds no item.
    for (qint64 i = 0; i < count; ++i) {
        const QString section = itemSection(i);
        // A key missing from an item's section reads as 0.
        state.Items.append({ini.readInteger(section, u"ResourcePos"_s, 0),
                            ini.readInteger(section, u"BytesToProceed"_s, 0),
                            ini.readInteger(section, u"BytesProceed"_s, 0)});
    }
    return state;
}

void writeDownloadState(const QString &file, const DownloadState &state)
{
    ini::IniFile ini(file);
    ini.writeString(Download, u"URL"_s, state.URL);
    ini.writeString(Download, u"LocalFile"_s, state.LocalFile);
    // Sections beyond Count left by an earlier, longer list stay in the file but are not read
    // back, because reading stops at Count.
    ini.writeInteger(ResourceState, u"Count"_s, state.Items.size());
    ini.writeInteger(ResourceState, u"ResourceSize"_s, state.ResourceSize);
    for (qsizetype i = 0; i < state.Items.size(); ++i) {
        const QString section = itemSection(i);
        ini.writeInteger(section, u"ResourcePos"_s, state.Items[i].ResourcePos);
        ini.writeInteger(section, u"BytesToProceed"_s, state.Items[i].BytesToProceed);
        ini.writeInteger(section, u"BytesProceed"_s, state.Items[i].BytesProceed);
    }
    ini.save();
}

} // namespace rq::core
