// Assistant message pages: "==term==" becomes a coloured mark, and a list item that opens with
// one of a few emoji gets a line icon in its place. Inlined into the page head twice (the
// second copy finds its work done), so it holds no closing tags.
(function () {
  'use strict';

  if (window.__tarnwickAgentMessage) return;
  window.__tarnwickAgentMessage = true;

  const MARK_CLASSES = ['tw-hl-1', 'tw-hl-2', 'tw-hl-3'];
  const UNMARKED_PARENTS = new Set(['CODE', 'PRE', 'MARK', 'SCRIPT', 'STYLE']);
  const MARK_RUN = /==([^=]+)==/g;
  const SVG = 'http://www.w3.org/2000/svg';
  const ICONS = {
    '\u{1F489}': ['m18 2 4 4', 'm17 7 3-3', 'M19 9 8.7 19.3', 'm12 5 7 7', 'm5 16 3 3', 'm2 22 4-4'],
    '\u{1F48A}': ['m10.5 20.5 10-10a5 5 0 0 0-7-7l-10 10a5 5 0 0 0 7 7Z', 'm8.5 8.5 7 7'],
    '\u26A1': ['M13 2 4 14h7l-1 8 9-12h-7l1-8Z'],
    '\u{1F9E0}': [
      'M8 6a3 3 0 0 1 5-2 3 3 0 0 1 5 2v1a3 3 0 0 1 1 5 3 3 0 0 1-3 5h-1a3 3 0 0 1-6 0H8a3 3 0 0 1-3-5 3 3 0 0 1 1-5V6a3 3 0 0 1 2-0Z',
      'M12 4v16', 'M8 10h4', 'M12 14h4',
    ],
    '\u2705': ['M20 6 9 17l-5-5'],
    '\u2B50': ['m12 3 2.7 5.5 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.8 1-6.1-4.4-4.3 6.1-.9L12 3Z'],
  };
  // The emoji, then an optional presentation selector (models often write one) and spaces.
  const ICON_PREFIX = new RegExp('^\\s*(' + Object.keys(ICONS).join('|') + ')\\uFE0F?\\s*', 'u');

  function textNodes(root) {
    const nodes = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    return nodes;
  }

  function markHighlights() {
    let count = 0;
    textNodes(document.body).forEach(function (node) {
      const parent = node.parentElement;
      if (!parent || UNMARKED_PARENTS.has(parent.tagName)) return;
      const text = node.nodeValue;
      MARK_RUN.lastIndex = 0;
      if (!MARK_RUN.test(text)) return;
      MARK_RUN.lastIndex = 0;
      const fragment = document.createDocumentFragment();
      let last = 0;
      for (let match = MARK_RUN.exec(text); match; match = MARK_RUN.exec(text)) {
        if (match.index > last) fragment.appendChild(document.createTextNode(text.slice(last, match.index)));
        const mark = document.createElement('mark');
        mark.className = MARK_CLASSES[count % MARK_CLASSES.length];
        mark.textContent = match[1];
        fragment.appendChild(mark);
        count += 1;
        last = match.index + match[0].length;
      }
      if (last < text.length) fragment.appendChild(document.createTextNode(text.slice(last)));
      parent.replaceChild(fragment, node);
    });
  }

  function iconFor(paths) {
    const holder = document.createElement('span');
    holder.className = 'tw-agent-icon';
    holder.setAttribute('aria-hidden', 'true');
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    paths.forEach(function (data) {
      const path = document.createElementNS(SVG, 'path');
      path.setAttribute('d', data);
      svg.appendChild(path);
    });
    holder.appendChild(svg);
    return holder;
  }

  function addListIcons() {
    document.querySelectorAll('.agent-message li').forEach(function (item) {
      if (item.classList.contains('tw-icon-li')) return;
      const first = textNodes(item)[0];
      if (!first) return;
      const match = ICON_PREFIX.exec(first.nodeValue);
      if (!match) return;
      first.nodeValue = first.nodeValue.slice(match[0].length);
      item.insertBefore(iconFor(ICONS[match[1]]), item.firstChild);
      item.classList.add('tw-icon-li');
    });
  }

  function run() {
    if (!document.body) return;
    markHighlights();
    addListIcons();
  }

  if (document.readyState !== 'loading') {
    run();
  } else {
    document.addEventListener('DOMContentLoaded', run, { once: true });
  }
})();
