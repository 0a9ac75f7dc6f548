#include "uwelcomemessagge.h"

using namespace Qt::Literals::StringLiterals;

TFWCmsg::TFWCmsg(Forms &forms)
    : TForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
