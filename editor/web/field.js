// The pan field as the dialog paints it, in the dialog's client pixels: the
// PANNING_AREA bitmap at (13, 17), the channel labels around it, the start
// marker, the path in one-pixel blue, the end marker on its last point. The
// page adds what the dialog has no time for: the position at the playhead and
// the keyframes' positions. Pointer input is mapped back to client pixels and
// handed to the module unchanged.
"use strict";

(function () {
  // The dialog's geometry comes from the module (engine.fieldLayout); the
  // labels' text is this tall below its corner.
  const LABEL_PX = 18;
  const PATH_COLOUR = "#0000ff";
  // At least 3:1 against the field's white (the ring 4.8, keyframes 5.1 and 5.8, the pen 6.3).
  const RING_COLOUR = "#cc4400";
  const KEY_COLOUR = "#008000";
  const SELECTED_COLOUR = "#a05000";
  const PEN_COLOUR = "#1a5fb4";

  function image(name) {
    const img = new Image();
    const inline = (window.Corv.inlineAssets || {})[name];
    img.src = inline || name;
    return img;
  }

  class Field {
    // `layout`: the module's facts of the field (Engine.fieldLayout).
    constructor(canvas, layout) {
      this.canvas = canvas;
      this.layout = layout;
      // The part of the client area the field uses: the press area and the
      // label below the field.
      this.widthPx = layout.pressMax + 1;
      this.heightPx = Math.max(layout.pressMax + 1, ...layout.labels.map(([, y]) => y + LABEL_PX));
      this.ctx = canvas.getContext("2d");
      this.scale = 2;  // CSS pixels per client pixel, from the canvas's size
      this.area = image("panning_area.bmp");
      this.startImg = image("startpoint.bmp");
      this.endImg = image("endpoint.bmp");
      this.path = new Int16Array(0);
      this.dot = null;        // {x, y} pan position at the playhead
      this.keyframes = [];    // [{x, y, selected}]
      this.pen = null;        // {px, py}: the keyboard's pen while the field has the focus
      this.lastDrawMs = 0;
      this.request = coalesced(() => this.draw());
      for (const img of [this.area, this.startImg, this.endImg]) img.addEventListener("load", () => this.request());
      this.canvas.style.aspectRatio = this.widthPx + " / " + this.heightPx;
      new ResizeObserver(() => this.resize()).observe(canvas);
      this.resize();
    }

    // The page's style sizes the canvas (to the screen it is on); its pixels
    // follow, the dialog's client area drawn at that scale.
    resize() {
      const ratio = window.devicePixelRatio || 1;
      const cssWidth = this.canvas.clientWidth || this.widthPx * 2;
      this.scale = cssWidth / this.widthPx;
      this.canvas.width = Math.round(cssWidth * ratio);
      this.canvas.height = Math.round(this.heightPx * this.scale * ratio);
      this.pixelScale = this.scale * ratio;
      this.request();
    }

    // Client pixel of a pointer event (the dialog's mouse coordinates).
    clientPixel(ev) {
      const r = this.canvas.getBoundingClientRect();
      const sx = r.width / this.widthPx, sy = r.height / this.heightPx;
      return [Math.floor((ev.clientX - r.left) / sx), Math.floor((ev.clientY - r.top) / sy)];
    }


    draw() {
      const t0 = performance.now();
      const c = this.ctx;
      c.setTransform(this.pixelScale, 0, 0, this.pixelScale, 0, 0);
      c.imageSmoothingEnabled = false;
      c.fillStyle = "#c0c0c0";  // the dialog's face colour
      c.fillRect(0, 0, this.widthPx, this.heightPx);
      const L = this.layout;
      if (this.area.complete && this.area.naturalWidth) c.drawImage(this.area, ...L.bitmapCorner);
      c.fillStyle = "#000000";
      c.font = "bold 12px sans-serif";
      c.textBaseline = "top";
      for (const [x, y, text] of L.labels) c.fillText(text, x, y);

      const p = this.path;
      if (p.length >= 2) {
        // The start marker stays inside the field's clip rectangle.
        this.marker(this.startImg, [Math.min(L.right, Math.max(L.left, p[0])), Math.min(L.bottom, Math.max(L.top, p[1]))]);
        c.strokeStyle = PATH_COLOUR;
        c.lineWidth = 1;
        c.beginPath();
        // Pixel centres, so a one-pixel line covers the pixels the dialog's pen does.
        c.moveTo(p[0] + 0.5, p[1] + 0.5);
        for (let i = 2; i < p.length; i += 2) c.lineTo(p[i] + 0.5, p[i + 1] + 0.5);
        c.stroke();
        this.marker(this.endImg, [p[p.length - 2], p[p.length - 1]]);
      }
      for (const k of this.keyframes) {
        const [kx, ky] = this.pixel(k.x, k.y);
        c.strokeStyle = k.selected ? SELECTED_COLOUR : KEY_COLOUR;
        c.lineWidth = k.selected ? 2 : 1;
        c.strokeRect(kx - 3.5, ky - 3.5, 8, 8);
      }
      if (this.dot) {
        const [dx, dy] = this.pixel(this.dot.x, this.dot.y);
        // A ring, so the markers and the path stay visible under it.
        c.strokeStyle = RING_COLOUR;
        c.lineWidth = 2;
        c.beginPath();
        c.arc(dx + 0.5, dy + 0.5, 5, 0, 2 * Math.PI);
        c.stroke();
      }
      if (this.pen) {
        // A cross where Enter sets a keyframe, open at the middle so the point shows.
        const { px, py } = this.pen;
        c.fillStyle = PEN_COLOUR;
        for (const [x, y, w, h] of [[px - 7, py, 5, 1], [px + 3, py, 5, 1], [px, py - 7, 1, 5], [px, py + 3, 1, 5]]) c.fillRect(x, y, w, h);
      }
      this.lastDrawMs = performance.now() - t0;
    }

    marker(img, [x, y]) {
      const half = this.layout.markerHalf;
      if (img.complete && img.naturalWidth) this.ctx.drawImage(img, x - half, y - half);
    }

    // The dialog's mapping of a stored position to its pixel (x / 2, y from the field's corner).
    pixel(x, y) { return [Math.trunc(x / 2) + this.layout.left, y + this.layout.top]; }
  }

  // `draw` at the next frame, however often it is asked for before then.
  function coalesced(draw) {
    let pending = false;
    return () => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        draw();
      });
    };
  }

  window.Corv = window.Corv || {};
  window.Corv.Field = Field;
  window.Corv.coalesced = coalesced;
})();
