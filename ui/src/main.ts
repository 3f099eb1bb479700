import { createApp } from 'vue';
import App from './App.vue';
import { createController } from './app/controller';
import { invoke, onHostEvent } from './host/bridge';
import './style.css';

const controller = createController({
  invoke,
  onHostEvent,
  dialogs: {
    prompt: (message, defaultText) => window.prompt(message, defaultText ?? ''),
    confirm: (message) => window.confirm(message),
  },
  languages: () => ({ preferred: navigator.languages ?? [], display: navigator.language ?? '' }),
  download(fileName, text) {
    const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  },
  events: document,
});

createApp(App, { controller }).mount('#app');
