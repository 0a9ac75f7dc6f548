#include "UformCacheImg.h"

using namespace Qt::Literals::StringLiterals;

TImg::TImg(Forms &forms)
    : TModalForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
