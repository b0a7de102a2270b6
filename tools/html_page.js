// The search of the catalogue page that kvtrack-util export --html writes. Without this script
// the page is the whole table in name order; with it the page gets its search box, the reorder
// switch and the order by tape number, and keeps them in the address's fragment
// (#q=TEXT&reorder&sort=tape), so that a bookmark holds a search.
//
// A search finds what kvtrack-util find finds: the albums whose group name, album name or order
// number holds the text, in capitals and without accents (the table of letters in #kv-folding is
// find's own), and for a whole number also the album of that tape number.
//
// What the table shows is a body of its own, made of copies of the rows of the whole body, which
// is kept aside (the class kv-script, set before the table is read, keeps the browser from ever
// laying it out). A browser lays a row out in tens of microseconds, so the view gets the first
// rows at once and the others as the page is scrolled towards them (or the button below the
// table is pressed, or the page printed): a keystroke is answered in the next frame whether it
// finds ten albums or all of them, and a view put away costs only the rows it had.
"use strict";
(() => {
  const kFirstRows = 100;  // several screens of a phone
  const kMoreRows = 200;

  const folding = JSON.parse(document.getElementById("kv-folding").textContent);
  // The letters find compares a character of code page 437 as, where they are not itself.
  const folds = folding.folds;
  // Every character a field holds beyond plain ASCII (code page 437, its control codes left out).
  const held = new Set(folding.held);
  // Latin letters code page 437 lacks, as find spells them (Ø as O, ł as l).
  const spelled = folding.spelled;
  const foldable = new RegExp(
    "[" + Object.keys(folds).map((c) => "\\u{" + c.codePointAt(0).toString(16) + "}").join("") +
      "]",
    "gu",
  );
  const fold = (text) => text.replace(foldable, (c) => folds[c]);
  const isHeld = (c) => (c >= " " && c <= "~") || held.has(c);

  // The text of the box as find looks for it: in composed form, without format characters; a
  // letter code page 437 lacks spelled as find spells it, else without its accents. Null when a
  // character is left that no field holds (another script, a pictograph): nothing is found then.
  function searchedText(text) {
    let out = "";
    for (const c of text.normalize("NFC").replace(/\p{Cf}/gu, "")) {
      if (isHeld(c)) {
        out += c;
      } else if (spelled[c] !== undefined) {
        out += spelled[c];
      } else {
        const bare = c.normalize("NFD").replace(/\p{M}/gu, "");
        if (![...bare].every(isHeld)) return null;
        out += bare;
      }
    }
    return fold(out);
  }

  const table = document.getElementById("kv-albums");
  const whole = table.tBodies[0];
  const rows = Array.from(whole.rows);
  const headings = Array.from(table.tHead.rows[0].cells);
  const column = (mark) => headings.findIndex((th) => th.hasAttribute(mark));
  const tapeColumn = column("data-tape");
  const reorderColumn = column("data-reorder");
  const searchedColumns = headings.flatMap((th, i) => (th.hasAttribute("data-searched") ? [i] : []));

  // Per row, in name order: its searched texts folded, a line each (no text searched holds a line
  // end), its tape number and its reorder mark. Made once the page is shown, or at the first
  // search before that.
  let index = null;
  function albumIndex() {
    if (index) return index;
    index = { texts: [], tapes: [], reorder: [] };
    for (const row of rows) {
      const cells = row.cells;
      index.texts.push(searchedColumns.map((i) => fold(cells[i].textContent)).join("\n"));
      index.tapes.push(Number(cells[tapeColumn].textContent));
      index.reorder.push(cells[reorderColumn].textContent === "Y");
    }
    return index;
  }

  let byTape = null;  // the rows' numbers in the order of their tape numbers, then by name
  function order(sort) {
    if (sort !== "tape") return rows.keys();
    if (!byTape) {
      const tapes = albumIndex().tapes;
      byTape = rows.map((_, i) => i).sort((a, b) => tapes[a] - tapes[b] || a - b);
    }
    return byTape;
  }

  const box = document.getElementById("kv-q");
  const reorderSwitch = document.getElementById("kv-reorder");
  const sortChoice = document.getElementById("kv-sort");
  const count = document.getElementById("kv-count");
  const more = document.getElementById("kv-more");
  const moreButton = more.querySelector("button");
  const total = rows.length;

  // What the page shows: the text searched for, whether only albums marked for reorder, the order.
  const fromControls = () => ({
    q: box.value,
    reorder: reorderSwitch.checked,
    sort: sortChoice.value === "tape" ? "tape" : "name",
  });

  function fromFragment() {
    const state = { q: "", reorder: false, sort: "name" };
    for (const part of location.hash.replace(/^#/, "").split("&")) {
      const [name, ...rest] = part.split("=");
      const value = rest.join("=");
      if (name === "q") {
        try {
          state.q = decodeURIComponent(value);
        } catch {
          state.q = value;
        }
      } else if (name === "reorder") {
        state.reorder = true;
      } else if (name === "sort") {
        state.sort = value === "tape" ? "tape" : "name";
      }
    }
    return state;
  }

  function fragmentOf(state) {
    const parts = [];
    if (state.q !== "") parts.push("q=" + encodeURIComponent(state.q));
    if (state.reorder) parts.push("reorder");
    if (state.sort === "tape") parts.push("sort=tape");
    return parts.join("&");
  }

  // The numbers of the rows to show, in the order asked for.
  function rowsShown(state) {
    const text = state.q === "" ? "" : searchedText(state.q);
    if (text === null) return [];
    if (text === "" && !state.reorder) return Array.from(order(state.sort));
    const { texts, tapes, reorder } = albumIndex();
    const tape = /^[0-9]+$/.test(state.q) ? Number(state.q) : NaN;
    const shown = [];
    for (const i of order(state.sort)) {
      if (state.reorder && !reorder[i]) continue;
      if (text !== "" && !texts[i].includes(text) && tapes[i] !== tape) continue;
      shown.push(i);
    }
    return shown;
  }

  const grouped = (n) => n.toLocaleString("en-US");
  // The rows of the view and how many of them its body holds.
  const view = { shown: [], made: 0, body: null };

  function addRows(n) {
    const end = Math.min(view.shown.length, view.made + n);
    const copies = document.createDocumentFragment();
    for (let k = view.made; k < end; k++) copies.appendChild(rows[view.shown[k]].cloneNode(true));
    view.body.appendChild(copies);
    view.made = end;
    const left = view.shown.length - view.made;
    more.hidden = left === 0;
    moreButton.textContent =
      "Show " + grouped(Math.min(left, kMoreRows)) + " more (" + grouped(view.made) + " of " +
      grouped(view.shown.length) + " shown)";
  }

  // More rows a screen before the user scrolls to the end of those made.
  const nearTheEnd = new IntersectionObserver(
    (entries) => {
      if (!entries.some((e) => e.isIntersecting) || more.hidden) return;
      addRows(kMoreRows);
      nearTheEnd.unobserve(more);  // asked again: is the end still near?
      nearTheEnd.observe(more);
    },
    { rootMargin: "0px 0px 100% 0px" },
  );

  let current = null;
  function show(state) {
    const key = JSON.stringify(state);
    if (key === current) return;
    current = key;
    const body = document.createElement("tbody");
    view.shown = rowsShown(state);
    view.made = 0;
    const old = view.body;
    view.body = body;
    addRows(kFirstRows);
    if (old) {
      table.replaceChild(body, old);
    } else {
      table.appendChild(body);
    }
    const n = view.shown.length;
    count.textContent =
      n === total ? grouped(total) + (total === 1 ? " album" : " albums") : grouped(n) + " of " + grouped(total);
    nearTheEnd.unobserve(more);
    nearTheEnd.observe(more);
  }

  function setControls(state) {
    if (box.value !== state.q) box.value = state.q;
    reorderSwitch.checked = state.reorder;
    sortChoice.value = state.sort;
  }

  // The fragment follows the controls without a history entry for every key.
  function keepInAddress(state) {
    const fragment = fragmentOf(state);
    const url = location.href.replace(/#.*$/, "") + (fragment ? "#" + fragment : "");
    if (url === location.href) return;
    try {
      history.replaceState(null, "", url);
    } catch {
      location.replace("#" + fragment);
    }
  }

  function onControls() {
    const state = fromControls();
    show(state);
    keepInAddress(state);
  }
  box.addEventListener("input", onControls);
  reorderSwitch.addEventListener("change", onControls);
  sortChoice.addEventListener("change", onControls);
  document.getElementById("kv-search").addEventListener("submit", (e) => e.preventDefault());
  moreButton.addEventListener("click", () => addRows(kMoreRows));
  addEventListener("beforeprint", () => addRows(Infinity));  // the whole view on paper
  addEventListener("hashchange", () => {
    const state = fromFragment();
    setControls(state);
    show(state);
  });

  const start = fromFragment();
  setControls(start);
  show(start);
  whole.hidden = true;
  document.getElementById("kv-search").hidden = false;
  document.getElementById("kv-note").hidden = false;
  document.documentElement.classList.add("kv-ready");
  // The texts searched read once the page is shown, before the first key.
  requestAnimationFrame(() => setTimeout(albumIndex));
})();
