#include "system/catalogue/productpicture.h"

#include "system/controller/uVxUtil.h"

#include <QFileInfo>
#include <QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

namespace {

QPixmap fitted(const QString &file, const QSize &box)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

QPixmap productPicture(const TUAPI &api, const QString &pictureUrl, const QSize &box)
{
    const QString cached = api.ImgDir() + api.ExtractFileNameFromURL(pictureUrl);
    if (QFileInfo(cached).isFile()) {
        const QPixmap picture = fitted(cached, box);
        if (!picture.isNull())
            return picture;
    }
    return fitted(api.ExecPath() + u"noimg.jpg"_s, box);
}

} // namespace rq::gui
