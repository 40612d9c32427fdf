const all = Array.from(document.querySelectorAll(qorPick)).filter(qorVisible);
const past = (e) => e.getBoundingClientRect().bottom <= 0;
const found = all.filter((e) => !past(e)).concat(all.filter(past)).slice(0, 150);
window.qorRefs = found;
const captcha = Array.from(document.querySelectorAll("iframe"))
    .some((f) => /recaptcha|hcaptcha|turnstile|captcha/i.test(f.src || "")) ||
  document.querySelector(".g-recaptcha,.h-captcha,[data-sitekey]") !== null;
return JSON.stringify({ url: location.href, title: document.title,
  text: qorSpaces(document.body ? document.body.innerText : "").slice(0, 1500),
  elements: found.map((e, i) => qorDescribe(e, i)), captcha: captcha });
