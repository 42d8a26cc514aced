#include "module/ZnMOVRTANIK_PLUS_list.h"

TFramMOVRTANIK_PLUS_List::TFramMOVRTANIK_PLUS_List(TComponent* AOwner) : TFrame(AOwner) {}

TFramMOVRTANIK_PLUS_List::~TFramMOVRTANIK_PLUS_List() = default;
