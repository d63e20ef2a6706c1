// A gamepad for the page through the browser's gamepad API: navigator.getGamepads() answers with it
// once it is plugged in, and window.qxTestPad.set(axes, pressed) moves its sticks and buttons.
(function () {
  'use strict';
  const buttons = Array.from({ length: 16 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'Quillex Test Pad', index: 0, connected: true, mapping: 'standard',
                timestamp: performance.now(), axes: [0, 0, 0, 0], buttons: buttons };
  let plugged = false;
  navigator.getGamepads = () => [plugged ? pad : null, null, null, null];
  window.qxTestPad = {
    plug() {
      plugged = true;
      const event = new Event('gamepadconnected');
      event.gamepad = pad;
      window.dispatchEvent(event);
    },
    // axes: values from -1 to 1; pressed: the numbers (from 0) of the buttons held.
    set(axes, pressed) {
      axes.forEach((v, i) => { pad.axes[i] = v; });
      buttons.forEach((b, i) => { b.pressed = b.touched = pressed.includes(i); b.value = b.pressed ? 1 : 0; });
      pad.timestamp = performance.now();
    },
  };
})();
