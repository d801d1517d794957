#pragma once

class spGlobalSettings;

// The windows take their behaviour from the brand's DIALER_TYPE and their
// controls from the loaded layout. A brand file whose style and layout
// disagree would run one style's behaviour over the other's windows: the
// layout is what the user sees, so its style is used and the disagreement
// is traced. Call once the layout is loaded.
void MatchDialerStyleToLayout(spGlobalSettings& brand);
