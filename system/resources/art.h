#pragma once

// The screens' pictures, compiled in under the resource prefix ":/art"
// (for example ":/art/btn_fechar.svg"), to be drawn with QSvgRenderer or QIcon.
namespace rq::art {

// Makes the pictures reachable under ":/art". Safe to call more than once.
void registerPictures();

} // namespace rq::art
