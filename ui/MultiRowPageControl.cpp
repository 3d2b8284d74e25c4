#include "MultiRowPageControl.h"

MultiRowPageControl::MultiRowPageControl(QWidget *parent) : QWidget(parent) {}
