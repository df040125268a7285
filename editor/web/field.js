// The pan field as the dialog paints it, in the dialog's client pixels: the
// PANNING_AREA bitmap at (13, 17), the channel labels around it, the start
// marker, the path in one-pixel blue, the end marker on its last point. The
// page adds what the dialog has no time for: the position at the playhead and
// the keyframes' positions. Pointer input is mapped back to client pixels and
// handed to the module unchanged.
"use strict";

(function () {
  // The part of the client area the field uses: the press area (0..304) and
  // the "Surround" label below the field.
  const WIDTH_PX = 305;
  const HEIGHT_PX = 314;
  const BITMAP_CORNER = [13, 17];
  const MARKER_HALF_PX = 7;
  const LABELS = [[18, 0, "Left"], [128, 0, "Center"], [253, 0, "Right"], [119, 296, "Surround"]];
  const PATH_COLOUR = "#0000ff";
  const FIELD_LEFT = 23, FIELD_TOP = 27;

  function image(name) {
    const img = new Image();
    const inline = (window.Corv.inlineAssets || {})[name];
    img.src = inline || name;
    return img;
  }

  class Field {
    constructor(canvas) {
      this.canvas = canvas;
      this.ctx = canvas.getContext("2d");
      this.scale = 2;
      this.area = image("panning_area.bmp");
      this.startImg = image("startpoint.bmp");
      this.endImg = image("endpoint.bmp");
      this.path = new Int16Array(0);
      this.dot = null;        // {x, y} pan position at the playhead
      this.keyframes = [];    // [{x, y, selected}]
      this.lastDrawMs = 0;
      this.request = coalesced(() => this.draw());
      for (const img of [this.area, this.startImg, this.endImg]) img.addEventListener("load", () => this.request());
      this.resize();
    }

    resize() {
      const ratio = window.devicePixelRatio || 1;
      this.canvas.style.width = WIDTH_PX * this.scale + "px";
      this.canvas.style.height = HEIGHT_PX * this.scale + "px";
      this.canvas.width = Math.round(WIDTH_PX * this.scale * ratio);
      this.canvas.height = Math.round(HEIGHT_PX * this.scale * ratio);
      this.pixelScale = this.scale * ratio;
      this.request();
    }

    // Client pixel of a pointer event (the dialog's mouse coordinates).
    clientPixel(ev) {
      const r = this.canvas.getBoundingClientRect();
      const sx = r.width / WIDTH_PX, sy = r.height / HEIGHT_PX;
      return [Math.floor((ev.clientX - r.left) / sx), Math.floor((ev.clientY - r.top) / sy)];
    }


    draw() {
      const t0 = performance.now();
      const c = this.ctx;
      c.setTransform(this.pixelScale, 0, 0, this.pixelScale, 0, 0);
      c.imageSmoothingEnabled = false;
      c.fillStyle = "#c0c0c0";  // the dialog's face colour
      c.fillRect(0, 0, WIDTH_PX, HEIGHT_PX);
      if (this.area.complete && this.area.naturalWidth) c.drawImage(this.area, BITMAP_CORNER[0], BITMAP_CORNER[1]);
      c.fillStyle = "#000000";
      c.font = "bold 12px sans-serif";
      c.textBaseline = "top";
      for (const [x, y, text] of LABELS) c.fillText(text, x, y);

      const p = this.path;
      if (p.length >= 2) {
        this.marker(this.startImg, clampMarker(p[0], p[1]));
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
        const [kx, ky] = fieldPixel(k.x, k.y);
        c.strokeStyle = k.selected ? "#ff8000" : "#008000";
        c.lineWidth = k.selected ? 2 : 1;
        c.strokeRect(kx - 3.5, ky - 3.5, 8, 8);
      }
      if (this.dot) {
        const [dx, dy] = fieldPixel(this.dot.x, this.dot.y);
        // A ring, so the markers and the path stay visible under it.
        c.strokeStyle = "#ff6600";
        c.lineWidth = 2;
        c.beginPath();
        c.arc(dx + 0.5, dy + 0.5, 5, 0, 2 * Math.PI);
        c.stroke();
      }
      this.lastDrawMs = performance.now() - t0;
    }

    marker(img, [x, y]) {
      if (img.complete && img.naturalWidth) this.ctx.drawImage(img, x - MARKER_HALF_PX, y - MARKER_HALF_PX);
    }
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

  // The dialog's mapping of a stored position to its pixel (x / 2 + 23, y + 27).
  function fieldPixel(x, y) { return [Math.trunc(x / 2) + FIELD_LEFT, y + FIELD_TOP]; }

  // The start marker stays inside the field's clip rectangle (23..280, 27..284).
  function clampMarker(x, y) {
    return [Math.min(280, Math.max(FIELD_LEFT, x)), Math.min(284, Math.max(FIELD_TOP, y))];
  }

  window.Corv = window.Corv || {};
  window.Corv.Field = Field;
  window.Corv.coalesced = coalesced;
})();
