// Reader page script: math typesetting, the ready flag and in-page find.
// It is inlined into every reader page's head, so it must never contain a closing script
// or style tag in its text.
(function () {
  'use strict';

  const IMAGE_WAIT_MS = 2500;
  const MATCH_CLASS = 'tarnwick-find-match';
  const CURRENT_CLASS = 'tarnwick-find-current';
  // Text under these is never marked: not shown as text (script, style, templates), code,
  // typeset math (its hidden copy would give invisible matches) and read-along marks.
  const SKIPPED = 'script, style, noscript, template, textarea, code, .katex, mark.tarnwick-karaoke-word';
  // Elements that flow within a line; any other element starts a block of its own, and a
  // phrase is matched across the inline elements of one block.
  const INLINE = new Set(['A', 'ABBR', 'B', 'BDI', 'BDO', 'CITE', 'DATA', 'DEL', 'DFN', 'EM', 'FONT', 'I', 'INS',
    'KBD', 'LABEL', 'MARK', 'Q', 'RP', 'RT', 'RUBY', 'S', 'SAMP', 'SMALL', 'SPAN', 'STRONG', 'SUB', 'SUP',
    'TIME', 'U', 'VAR', 'WBR']);

  window.__tarnwickReady = false;

  // Waits for the fonts and for every image (each at most IMAGE_WAIT_MS), then sets the
  // ready flag. Resolves to true.
  window.tarnwickFinish = function () {
    const fonts = document.fonts && document.fonts.ready
      ? document.fonts.ready.catch(function () {})
      : Promise.resolve();
    const images = Array.prototype.map.call(document.images || [], function (image) {
      if (image.complete) return Promise.resolve();
      return new Promise(function (resolve) {
        image.addEventListener('load', resolve, { once: true });
        image.addEventListener('error', resolve, { once: true });
        setTimeout(resolve, IMAGE_WAIT_MS);
      });
    });
    return Promise.all([fonts].concat(images)).then(function () {
      window.__tarnwickReady = true;
      return true;
    });
  };

  function decodeBase64Text(base64) {
    const binary = atob(base64.replace(/\s+/g, ''));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new TextDecoder('utf-8').decode(bytes);
  }

  // Typesets every math element from its Base64 TeX; an element that fails keeps its
  // fallback text.
  window.tarnwickRenderMath = function () {
    if (window.katex) {
      document.querySelectorAll('.tw-math').forEach(function (element) {
        const encoded = element.getAttribute('data-tex');
        if (encoded === null) return;
        try {
          window.katex.render(decodeBase64Text(encoded), element, {
            displayMode: element.classList.contains('tw-math-display'),
            throwOnError: false,
            strict: 'ignore',
            trust: false,
          });
        } catch (error) {
          // Bad Base64 or TeX: the element keeps what it showed.
        }
      });
    }
    return window.tarnwickFinish();
  };

  // An image that cannot load (a local document's remote image is refused) gives no broken
  // frame: it makes way for its alternative text, drawn by the stylesheet so that the page's
  // text, which find, selection and read-along walk, stays as the document wrote it.
  window.addEventListener('error', function (event) {
    const image = event.target;
    if (!(image instanceof HTMLImageElement) || image.dataset.tarnwickBroken) return;
    image.dataset.tarnwickBroken = '1';
    image.style.display = 'none';
    const alt = (image.getAttribute('alt') || '').trim();
    if (!alt) return;
    const label = document.createElement('span');
    label.className = 'tarnwick-image-alt';
    label.setAttribute('data-alt', alt);
    image.after(label);
  }, true);

  window.addEventListener('load', function () {
    if (window.katex) window.tarnwickRenderMath();
    else window.tarnwickFinish();
  });

  // A book's vertical section scrolls sideways inside the page: the wheel turning down moves
  // on through its columns (leftwards in vertical-rl) until its end, then the page scrolls on.
  window.addEventListener('wheel', function (event) {
    if (event.ctrlKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) return;
    const box = event.target instanceof Element ? event.target.closest('.tw-vertical-rl, .tw-vertical-lr') : null;
    if (!box || box.scrollWidth <= box.clientWidth) return;
    const before = box.scrollLeft;
    const step = event.deltaMode === 1 ? event.deltaY * 40 : event.deltaMode === 2 ? event.deltaY * box.clientWidth
      : event.deltaY;
    box.scrollLeft += box.classList.contains('tw-vertical-rl') ? -step : step;
    if (box.scrollLeft !== before) event.preventDefault();
  }, { passive: false });

  // ---- Find -------------------------------------------------------------------------

  // Folding for matching: lower case, no diacritics, every white-space character a space.
  // ASCII text folds one for one, so its offsets need no map; other text records, for each
  // folded character, the offset of the original character it came from.
  function foldWithOffsets(text) {
    if (!/[^\x00-\x7f]/.test(text)) return { folded: text.toLowerCase().replace(/\s/g, ' '), offsets: null };
    const parts = [];
    const offsets = [];
    for (let i = 0; i < text.length;) {
      const code = text.charCodeAt(i);
      if (code < 128) {
        if (code >= 65 && code <= 90) parts.push(String.fromCharCode(code + 32));
        else parts.push(code <= 32 && /\s/.test(text[i]) ? ' ' : text[i]);
        offsets.push(i);
        i++;
        continue;
      }
      const width = text.codePointAt(i) > 0xffff ? 2 : 1;
      const character = text.substr(i, width);
      const plain = /\s/.test(character)
        ? ' '
        : character.normalize('NFD').toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
      for (let k = 0; k < plain.length; k++) {
        parts.push(plain[k]);
        offsets.push(i);
      }
      i += width;
    }
    return { folded: parts.join(''), offsets: offsets };
  }

  function fold(text) {
    return foldWithOffsets(text).folded;
  }

  // Code lines are inline elements shown as blocks: each is a block of its own.
  function isBlock(element) {
    return element === document.body || !INLINE.has(element.tagName) || element.classList.contains('tw-line');
  }

  // The visible text of the page as blocks: each block has its text nodes and the folded
  // text of their concatenation, with a map back to (node, offset).
  function collectBlocks() {
    const root = document.body || document.documentElement;
    const blocks = [];
    if (!root) return blocks;
    // A plain walk is far quicker than one with a filter callback; what each parent element
    // means (skipped, or the block it belongs to) is worked out once per parent.
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const blockOfParent = new Map();
    let current = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.nodeValue) continue;
      const parent = node.parentElement;
      let element = blockOfParent.get(parent);
      if (element === undefined) {
        if (parent && parent.closest(SKIPPED)) {
          element = null;
        } else {
          element = parent;
          while (element && !isBlock(element)) element = element.parentElement;
          element = element || root;
        }
        blockOfParent.set(parent, element);
      }
      if (element === null) continue;
      if (!current || current.element !== element) {
        // White space alone never starts a block: it cannot begin a match.
        if (!/\S/.test(node.nodeValue)) continue;
        current = { element: element, nodes: [], starts: [], text: '' };
        blocks.push(current);
      }
      current.nodes.push(node);
      current.starts.push(current.text.length);
      current.text += node.nodeValue;
    }
    blocks.forEach(function (block) {
      const folded = foldWithOffsets(block.text);
      block.folded = folded.folded;
      block.offsets = folded.offsets;
    });
    return blocks;
  }

  function escapeRegExp(text) {
    return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }

  // [start, length] of every match of the pattern in the folded text, left to right.
  function occurrences(haystack, pattern) {
    const found = [];
    pattern.lastIndex = 0;
    for (let match = pattern.exec(haystack); match; match = pattern.exec(haystack)) {
      found.push([match.index, match[0].length]);
      if (match[0].length === 0) pattern.lastIndex++;
    }
    return found;
  }

  // Original [start, end) of a folded range. The end reaches to the next original
  // character that folds to something, so combining marks after the last letter and the
  // rest of a character that folds to several stay inside the mark.
  function originalRange(block, start, length) {
    const offsets = block.offsets;
    if (!offsets) return [start, start + length];
    const last = start + length - 1;
    let next = last + 1;
    while (next < offsets.length && offsets[next] <= offsets[last]) next++;
    const end = next < offsets.length ? offsets[next] : block.text.length;
    return [offsets[start], end];
  }

  function nodeIndexAt(block, offset) {
    let low = 0;
    let high = block.starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (block.starts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  // Finds the ranges to mark: the phrase when the whole query occurs (any run of white
  // space in the page matches a space of the query), otherwise every term of at least two
  // characters. Ranges in one block never overlap.
  function findRanges(blocks, query) {
    const words = fold(query).split(' ').filter(function (word) { return word.length > 0; });
    if (words.length === 0) return [];
    const phrase = new RegExp(words.map(escapeRegExp).join(' +'), 'g');
    let perBlock = blocks.map(function (block) { return occurrences(block.folded, phrase); });
    const phraseFound = perBlock.some(function (list) { return list.length > 0; });
    if (!phraseFound) {
      const terms = words.filter(function (term, index) {
        return Array.from(term).length >= 2 && words.indexOf(term) === index;
      });
      if (terms.length === 0) return [];
      // Longer terms first, so a term inside another yields to it where both match.
      terms.sort(function (a, b) { return b.length - a.length; });
      const anyTerm = new RegExp(terms.map(escapeRegExp).join('|'), 'g');
      perBlock = blocks.map(function (block) { return occurrences(block.folded, anyTerm); });
    }
    const ranges = [];
    blocks.forEach(function (block, blockIndex) {
      perBlock[blockIndex].forEach(function (hit) {
        ranges.push({ block: block, range: originalRange(block, hit[0], hit[1]) });
      });
    });
    return ranges;
  }

  let matches = [];  // each match: its mark elements in document order
  let currentMatch = -1;
  let blockWords = new Map();

  function clearMarks() {
    const parents = new Set();
    document.querySelectorAll('mark.' + MATCH_CLASS).forEach(function (mark) {
      const parent = mark.parentNode;
      if (!parent) return;
      while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
      parent.removeChild(mark);
      parents.add(parent);
    });
    parents.forEach(function (parent) { parent.normalize(); });
    matches = [];
    currentMatch = -1;
    blockWords = new Map();
  }

  function reveal(index) {
    if (currentMatch >= 0 && matches[currentMatch]) {
      matches[currentMatch].marks.forEach(function (mark) { mark.classList.remove(CURRENT_CLASS); });
    }
    currentMatch = index;
    const match = matches[index];
    match.marks.forEach(function (mark) { mark.classList.add(CURRENT_CLASS); });
    match.marks[0].scrollIntoView({ block: 'center', inline: 'nearest' });
    return index + 1;
  }

  window.tarnwickClearFind = function () {
    clearMarks();
  };

  // Replaces a text node by its text with the given [from, to) pieces wrapped in marks; one
  // replacement per node keeps large result sets quick.
  function markPieces(node, pieces) {
    const text = node.nodeValue;
    const fragment = document.createDocumentFragment();
    let at = 0;
    pieces.forEach(function (piece) {
      if (piece.from > at) fragment.appendChild(document.createTextNode(text.slice(at, piece.from)));
      const mark = document.createElement('mark');
      mark.className = MATCH_CLASS;
      mark.textContent = text.slice(piece.from, piece.to);
      fragment.appendChild(mark);
      matches[piece.match].marks.push(mark);
      at = piece.to;
    });
    if (at < text.length) fragment.appendChild(document.createTextNode(text.slice(at)));
    node.parentNode.replaceChild(fragment, node);
  }

  window.tarnwickFind = function (query) {
    clearMarks();
    const ranges = findRanges(collectBlocks(), String(query === undefined || query === null ? '' : query));
    matches = ranges.map(function (found) { return { marks: [], block: found.block.element }; });
    // Pieces come in document order, grouped by their text node.
    let node = null;
    let pieces = [];
    ranges.forEach(function (found, matchIndex) {
      const block = found.block;
      const start = found.range[0];
      const end = found.range[1];
      for (let n = nodeIndexAt(block, start); n < block.nodes.length && block.starts[n] < end; n++) {
        const nodeStart = block.starts[n];
        const nodeEnd = nodeStart + block.nodes[n].nodeValue.length;
        const from = Math.max(start, nodeStart) - nodeStart;
        const to = Math.min(end, nodeEnd) - nodeStart;
        if (to <= from) continue;
        if (block.nodes[n] !== node) {
          if (node) markPieces(node, pieces);
          node = block.nodes[n];
          pieces = [];
        }
        pieces.push({ from: from, to: to, match: matchIndex });
      }
    });
    if (node) markPieces(node, pieces);
    matches = matches.filter(function (match) { return match.marks.length > 0; });
    if (matches.length > 0) reveal(0);
    return matches.length;
  };

  window.tarnwickRevealFind = function (index) {
    const count = matches.length;
    if (count === 0) return 0;
    let position = Math.trunc(Number(index));
    if (!Number.isFinite(position)) position = 0;
    return reveal(((position % count) + count) % count);
  };

  function wordsOf(text) {
    return new Set(fold(text).match(/[\p{L}\p{N}]+/gu) || []);
  }

  window.tarnwickRevealFindContext = function (context) {
    if (matches.length === 0) return 0;
    const wanted = wordsOf(String(context === undefined || context === null ? '' : context));
    let best = 0;
    let bestScore = -1;
    matches.forEach(function (match, index) {
      let words = blockWords.get(match.block);
      if (!words) {
        words = wordsOf(match.block.textContent || '');
        blockWords.set(match.block, words);
      }
      let score = 0;
      wanted.forEach(function (word) { if (words.has(word)) score++; });
      if (score > bestScore) {
        bestScore = score;
        best = index;
      }
    });
    return reveal(best);
  };
})();
